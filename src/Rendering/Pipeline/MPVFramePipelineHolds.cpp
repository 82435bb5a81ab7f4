// Presentation holds: which picture the draw shows while an operation
// decides it. Trace records are appended after the pipeline's lock is
// released; whether to record is asked before it is taken.
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Rendering/Publication/FramePresentationHolds.hpp"

namespace orvan {

namespace {

// Takes, hands over, reveals and ends presentation holds by running the rules of
// FramePresentationHolds on the shared state under the pipeline's lock. Changes that can free a
// slot wake the render loop once the lock is released; plain queries go through inspect and wake
// nothing. Both reveals share revealHeld, and a reveal or release that succeeds is traced here
// from the facts gathered under the lock. Steps that span several calls, such as releasing a
// native step or starting to track, take the lock anew for each call, so their order matters.
void recordReleased(const FramePresentationHolds::ReleaseFacts& facts, std::uint64_t recordSerial)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.presentationReleased",
        PlaybackTraceEvent { .publicationSerial = recordSerial,
            .payload = FramePresentationHolds::releasedPayload(facts) });
}

} // namespace

FramePresentationHold MPVFramePipeline::holdPresentation(const FramePresentationHoldOwner& owner)
{
    auto& trace = PlaybackTrace::shared();
    const bool tracing = trace.isEnabled();
    const auto outcome = withState([&](FramePipelineState& state) { return FramePresentationHolds::hold(state, owner); });
    wakeRenderLoop(); // the retained slot and the lease's frame are free now
    // The payload is built from the outcome of the locked body and not from a second look at the
    // state, which the render queue may have changed since.
    if (tracing) {
        trace.record(PlaybackTraceCategory::render, "render.presentationHeld",
            PlaybackTraceEvent { .publicationSerial = outcome.hold.latestPublicationSerial,
                .payload = FramePresentationHolds::heldPayload(outcome) });
    }
    return outcome.hold;
}

bool MPVFramePipeline::transferPresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
    std::optional<std::uint64_t> retaining)
{
    const bool transferred = withState([&](FramePipelineState& state) {
        return FramePresentationHolds::transfer(state, from, to, retaining);
    });
    if (transferred)
        wakeRenderLoop();
    return transferred;
}

std::optional<FramePresentationHold> MPVFramePipeline::holdSettledPausePresentation(
    const FramePresentationHoldOwner& owner, std::uint64_t expectedLatestSerial)
{
    // The serial the caller expects goes in together with the owner, so both are judged in one
    // locked step. An empty result means no hold was taken, and the loop is left alone.
    const auto hold = withState([&](FramePipelineState& state) {
        return FramePresentationHolds::holdSettledPause(state, owner, expectedLatestSerial);
    });
    if (hold)
        wakeRenderLoop();
    return hold;
}

bool MPVFramePipeline::pinPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    const bool pinned = withState([&](FramePipelineState& state) {
        return FramePresentationHolds::pin(state, owner, publicationSerial);
    });
    if (pinned)
        wakeRenderLoop();
    return pinned;
}

bool MPVFramePipeline::retainPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    const bool retained = withState([&](FramePipelineState& state) {
        return FramePresentationHolds::retain(state, owner, publicationSerial);
    });
    if (retained)
        wakeRenderLoop(); // with a retained picture the latest one is no longer kept
    return retained;
}

void MPVFramePipeline::discardRetainedPresentation(const FramePresentationHoldOwner& owner)
{
    // No result tells whether a picture was dropped, so the wake-up is unconditional.
    withState([&](FramePipelineState& state) { FramePresentationHolds::discardRetained(state, owner); });
    wakeRenderLoop();
}

bool MPVFramePipeline::followHeldPictureRedraws(const FramePresentationHoldOwner& owner)
{
    // The one state change in these functions without a wake-up: it bears on redraws still to
    // come.
    return withState([&](FramePipelineState& state) { return state.presentationHold.followRedraws(owner); });
}

bool MPVFramePipeline::revealPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    // Empty functions test as false in revealHeld, so this reveal has no extra condition and no
    // follow-up.
    return revealHeld(owner, publicationSerial, {}, {});
}

// Has three outcomes, of which only a completed reveal returns true. Refused and deferred both
// return false and wake nothing; a deferred one differs for the outside only in its trace record.
bool MPVFramePipeline::revealHeld(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial,
    const std::function<bool(const FramePipelineState&)>& admits,
    const std::function<void(FramePipelineState&)>& whenRevealed)
{
    const bool tracing = PlaybackTrace::shared().isEnabled();
    const auto outcome = withState([&](FramePipelineState& state) {
        // The extra condition is asked before the reveal touches anything, so a refusal leaves the
        // hold as it was.
        if (admits && !admits(state))
            return FramePresentationHolds::RevealOutcome { .result = FramePresentationHolds::RevealResult::refused };
        auto revealed = FramePresentationHolds::reveal(state, owner, publicationSerial);
        // Runs only for a completed reveal; after a deferred one the follow-up change would
        // describe a picture that is not yet revealed.
        if (revealed.result == FramePresentationHolds::RevealResult::revealed && whenRevealed)
            whenRevealed(state);
        return revealed;
    });
    switch (outcome.result) {
    case FramePresentationHolds::RevealResult::refused:
        return false;
    case FramePresentationHolds::RevealResult::deferred:
        if (tracing) {
            PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.presentationRevealDeferred",
                PlaybackTraceEvent { .publicationSerial = publicationSerial });
        }
        return false;
    case FramePresentationHolds::RevealResult::revealed:
        break;
    }
    wakeRenderLoop();
    // Records the serial that was revealed, whereas releasePresentation records the latest serial
    // from its facts.
    if (tracing)
        recordReleased(outcome.facts, publicationSerial);
    return true;
}

bool MPVFramePipeline::releasePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest)
{
    const bool tracing = PlaybackTrace::shared().isEnabled();
    const auto facts = withState([&](FramePipelineState& state) {
        return FramePresentationHolds::release(state, owner, showLatest);
    });
    // Empty facts mean that nothing was released, so there is neither a wake-up nor a trace
    // record.
    if (!facts)
        return false;
    wakeRenderLoop();
    if (tracing)
        recordReleased(*facts, facts->latestSerial);
    return true;
}

bool MPVFramePipeline::restoreStepOrigin()
{
    const bool redraw = withState([](FramePipelineState& state) { return FramePresentationHolds::restoreStepOrigin(state); });
    wakeRenderLoop(); // the preview slot may no longer be held
    return redraw;
}

std::optional<DrawnStepPreview> MPVFramePipeline::drawnStepPreview() const
{
    return inspect([](const FramePipelineState& state) { return FramePresentationHolds::drawnStepPreview(state); });
}

std::optional<DrawnStepPreview> MPVFramePipeline::keepDrawnStepPreview()
{
    const auto kept = withState([](FramePipelineState& state) { return FramePresentationHolds::keepDrawnStepPreview(state); });
    if (kept)
        wakeRenderLoop(); // the origin's slot is free again
    return kept;
}

std::optional<DrawnStepPreview> MPVFramePipeline::drawnCachedStepPicture() const
{
    return inspect([](const FramePipelineState& state) { return FramePresentationHolds::drawnCachedStepPicture(state); });
}

bool MPVFramePipeline::revealStepPreview(std::uint64_t publicationSerial)
{
    // The caller's serial may be out of date, so the drawn preview is looked up again under the
    // lock of the reveal. If preview 41 is drawn and the caller names 40, the condition fails, the
    // hold stays and engineStandIn is untouched. If it names 41 and the reveal completes,
    // engineStandIn becomes 41 before any render job can see the hold gone.
    return revealHeld(
        FramePresentationHoldOwner::nativeFrameStep(), publicationSerial,
        [publicationSerial](const FramePipelineState& state) {
            const auto preview = FramePresentationHolds::drawnStepPreview(state);
            return preview && preview->serial == publicationSerial;
        },
        [publicationSerial](FramePipelineState& state) { state.engineStandIn = publicationSerial; });
}

bool MPVFramePipeline::hasRetainedInitialPicture() const
{
    return inspect([](const FramePipelineState& state) { return FramePresentationHolds::hasRetainedInitialPicture(state); });
}

std::optional<FramePresentationHoldOwner> MPVFramePipeline::presentationHoldOwner() const
{
    return inspect([](const FramePipelineState& state) { return state.presentationHold.owner; });
}

FramePresentationTraceSnapshot MPVFramePipeline::traceSnapshot() const
{
    return inspect([](const FramePipelineState& state) { return FramePresentationHolds::traceSnapshot(state); });
}

bool MPVFramePipeline::releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest,
    const std::function<void()>& drawMainNow)
{
    // The order of the conditions matters because restoreStepOrigin changes state: it must run
    // only for a native step that is not to show the latest frame. It runs even when there is no
    // draw function. The draw comes before the release below, while the hold still decides the
    // picture.
    if (owner && owner->isNativeFrameStep() && !showLatest && restoreStepOrigin() && drawMainNow)
        drawMainNow();
    return releasePresentation(owner, showLatest);
}

std::optional<PlaybackTransportAnchor> MPVFramePipeline::takeStepPreviewForTracking(const std::function<void()>& redisplay)
{
    // The lookup and the pin take the lock separately, so the pin names the serial that was found.
    // Without a drawn preview, or when the pin fails, nothing is redisplayed or handed over.
    const auto preview = drawnStepPreview();
    if (!preview || !pinPresentation(FramePresentationHoldOwner::nativeFrameStep(), preview->serial))
        return std::nullopt;
    // Called outside the lock, with the picture already pinned and the native step still the
    // owner.
    if (redisplay)
        redisplay();
    // The transfer names the native step as the present owner, so it fails if another operation
    // has taken the hold during the redisplay. The caller then gets no anchor to track from.
    if (!transferPresentation(FramePresentationHoldOwner::nativeFrameStep(), FramePresentationHoldOwner::frameNavigation(),
            std::nullopt))
        return std::nullopt;
    // Position and serial both come from the preview found at the start, so the anchor describes
    // the pinned picture even if newer frames have been published meanwhile.
    return PlaybackTransportAnchor { .position = preview->sampledPosition,
        .publicationSerial = preview->serial,
        .pipelineLineageID = std::nullopt,
        .origin = PlaybackTransportAnchor::Origin::logicalPosition };
}

} // namespace orvan
