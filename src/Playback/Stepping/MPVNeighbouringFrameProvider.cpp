/*
 * Carries out one neighbouring-frame step at a time. request fixes the origin and the baseline
 * serial, holds the presentation, tries presentNeighbour when the anchor has a drawn frame, and
 * then issues a native step; nativeCommandFinished checks the receipt and begins observing the
 * stopped engine. A step lives in stepInFlight_ or stepAwaitingDraw_, and operationGeneration_
 * moves on with each replacement, cancel or failure, so late answers can be told apart. Failures
 * clear this state before they are reported.
 */
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Clock.hpp"

#include <algorithm>
#include <cmath>

namespace orvan {

// Command completions hold lifetime_ weakly and reach this object through it, so one that arrives
// after destruction does nothing.
MPVNeighbouringFrameProvider::MPVNeighbouringFrameProvider(std::shared_ptr<MPVPlaybackCommanding> commands,
    std::shared_ptr<AudioRangePreviewing> audioPreview, const Clock& clock)
    : commands_(std::move(commands))
    , audioPreview_(std::move(audioPreview))
    , clock_(clock)
    , lifetime_(std::make_shared<Lifetime>(Lifetime { this }))
{
}

MPVNeighbouringFrameProvider::~MPVNeighbouringFrameProvider() = default;

void MPVNeighbouringFrameProvider::attach(mpv_handle* handle, MPVEngineDialect dialect)
{
    commands_->attach(handle, std::move(dialect));
}

void MPVNeighbouringFrameProvider::detachAndWait()
{
    // Comes first so that the pending step is already outdated and the presentation released when
    // the commands are detached.
    cancel();
    commands_->detachAndWait();
}

// Answers through onRequestFinished. A second request during an active one is refused under its
// own identity, and the running step and its hold are left alone.
void MPVNeighbouringFrameProvider::request(const NeighbouringFrameRequest& request)
{
    const auto& anchor = request.anchor;
    const double origin = drawnOrigin(anchor);
    std::uint64_t entryBaseline = pipelineLatestSerial();
    // The baseline is the highest serial known before the step. With 12 from the pipeline, 14 from
    // the anchor and 15 from the hold, entryBaseline is 14 and baseline 15, and the step is issued
    // with 15. A lower number could let an older picture pass for the step's own.
    if (anchor.publicationSerial)
        entryBaseline = std::max(entryBaseline, *anchor.publicationSerial);
    if (hasActiveRequest()) {
        if (onRequestFinished)
            onRequestFinished(request.identity, false);
        return;
    }

    const FramePresentationHold hold = holdPresentation(entryBaseline);
    const std::uint64_t baseline = std::max(entryBaseline, hold.latestPublicationSerial);

    auto& trace = PlaybackTrace::shared();
    // The records below are put together before the calls, not inside a callback, so this test
    // spares the work when tracing is off.
    if (trace.isEnabled()) {
        const std::string direction(traceDirectionText(request.direction));
        trace.precisionAnchorEstablished(request.direction, request.traceSource,
            {
                .enginePosition = origin,
                .presentation = { hold.heldPublicationSerial, hold.latestPublicationSerial,
                    hold.drawnPublicationSerial, "mpvLatest" },
                .frameNavigationMode = std::string(traceMode()),
            },
            baseline);
        PlaybackTracePayload entry { { "direction", direction }, { "baselineSerial", baseline } };
        if (hold.heldPublicationSerial)
            entry["heldSerial"] = *hold.heldPublicationSerial;
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.discreteEntryEstablished",
            { .position = origin,
                .stablePosition = origin,
                .publicationSerial = baseline,
                .payload = std::move(entry) });
        trace.precisionEntered("discrete", request.traceSource,
            traceContext(origin, origin, std::nullopt));
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.displacementQueued",
            { .position = origin,
                .publicationSerial = entryBaseline,
                .payload = { { "direction", direction }, { "pendingCount", pendingStepCount() } } });
    }

    // The neighbour is looked up relative to the drawn frame's serial, so without one the request
    // goes straight to the native step.
    if (anchor.publicationSerial) {
        const std::uint64_t generation = operationGeneration_;
        presentNeighbour({
            .identity = request.identity,
            .mediaSessionID = anchor.mediaSessionID,
            .direction = request.direction,
            .origin = origin,
            .heldSerial = *anchor.publicationSerial,
        });
        // A changed generation means this operation was replaced or cancelled during
        // presentNeighbour. Going on would issue a step for a request that is no longer current.
        if (operationGeneration_ != generation)
            return;
    }
    replaceOperation([&](std::uint64_t generation) {
        issueStep(generation, request.direction, request.identity, origin, anchor.mediaSessionID,
            request.ordinarySpeed, baseline);
    });
}

void MPVNeighbouringFrameProvider::cancel()
{
    // Gathered before anything is cleared, since the origin and the hold it describes are gone
    // afterwards.
    std::optional<PlaybackTraceOwnershipContext> context;
    if (PlaybackTrace::shared().isEnabled() && (hasActiveRequest() || discretePresentationIsHeld_)) {
        std::optional<double> origin;
        if (stepInFlight_)
            origin = stepInFlight_->origin;
        else if (stepAwaitingDraw_)
            origin = stepAwaitingDraw_->step.origin;
        context = traceContext(std::nullopt, origin, std::nullopt);
    }
    // Has to run before clearActiveRequest, which resets preview_ and releases the hold that keeps
    // it on screen.
    if (preview_ && discretePresentationIsHeld_ && onKeepDrawnPreview)
        onKeepDrawnPreview();
    // The new generation outdates the native command as well as its answer. onRequestFinished is
    // not called for a cancel: the caller retires the request itself.
    commands_->invalidate(++operationGeneration_);
    clearActiveRequest(true, true);
    if (context)
        PlaybackTrace::shared().precisionExited(*context, "cancelled");
}

// Returns true when there was a step to fail, in flight or awaiting its draw; failStep has then
// already reported it. False means nothing was active and nobody was told.
bool MPVNeighbouringFrameProvider::fail(std::string_view reason)
{
    if (stepInFlight_) {
        failStep(*stepInFlight_, reason);
        return true;
    }
    if (stepAwaitingDraw_) {
        failStep(stepAwaitingDraw_->step, reason);
        return true;
    }
    return false;
}

double MPVNeighbouringFrameProvider::drawnOrigin(const StablePlaybackAnchor& anchor) const
{
    // Without a drawn frame, or a time for it, the anchor's position stands.
    if (!anchor.publicationSerial || !onDrawnFramePosition)
        return anchor.position;
    const auto drawn = onDrawnFramePosition(anchor.mediaSessionID, *anchor.publicationSerial);
    // The drawn picture's own time is preferred to the anchor's: with an anchor at 5.000 and a
    // picture at 4.960 the step starts from 4.960. A missing or non-finite time gives 5.000.
    return drawn && std::isfinite(*drawn) ? *drawn : anchor.position;
}

std::uint64_t MPVNeighbouringFrameProvider::latestObservedPublicationSerial() const
{
    // The presentation's own count comes first. Without it the newest evidence of the step is
    // used: its latest output, then the candidate awaiting a draw, then the serial it started
    // from, and 0 when there is no step.
    if (onPresentationTraceSnapshot)
        return onPresentationTraceSnapshot().latestPublicationSerial;
    if (stepInFlight_ && stepInFlight_->latestOutput)
        return stepInFlight_->latestOutput->serial;
    if (stepAwaitingDraw_)
        return stepAwaitingDraw_->candidate.serial;
    if (stepInFlight_)
        return stepInFlight_->afterPublicationSerial;
    return 0;
}

PlaybackTraceOwnershipContext MPVNeighbouringFrameProvider::traceContext(std::optional<double> enginePosition,
    std::optional<double> stablePosition, const std::optional<FramePresentationHold>& presentation) const
{
    FramePresentationTraceSnapshot snapshot;
    // A hold passed in is preferred to a new snapshot, so the trace shows the serials as they were
    // when the hold was taken.
    if (presentation) {
        snapshot = { presentation->heldPublicationSerial, presentation->latestPublicationSerial,
            presentation->drawnPublicationSerial, "mpvLatest" };
    } else if (onPresentationTraceSnapshot) {
        snapshot = onPresentationTraceSnapshot();
    } else {
        snapshot.latestPublicationSerial = latestObservedPublicationSerial();
    }
    return {
        .enginePosition = enginePosition,
        .stablePosition = stablePosition,
        .presentation = std::move(snapshot),
        .frameNavigationMode = std::string(traceMode()),
    };
}

void MPVNeighbouringFrameProvider::replaceOperation(const std::function<void(std::uint64_t generation)>& body)
{
    // Advanced before the body runs, so an answer to the previous operation is already outdated
    // while the new one is being set up.
    const std::uint64_t generation = ++operationGeneration_;
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.generationAdvanced",
        [&] { return PlaybackTraceEvent { .generationID = generation }; });
    // The worker is not invalidated: its next command carries the new generation.
    body(generation);
}

void MPVNeighbouringFrameProvider::issueStep(std::uint64_t generation, KeyboardNavigationDirection direction,
    std::uint64_t clientRequestID, double origin, const MediaSessionID& mediaSessionID, double ordinarySpeed,
    std::uint64_t publicationSerial)
{
    // Stored before the command is sent, because nativeCommandFinished drops an answer that finds
    // no matching step.
    stepInFlight_ = PendingStep {
        .clientRequestID = clientRequestID,
        .mediaSessionID = mediaSessionID,
        .origin = origin,
        .afterPublicationSerial = publicationSerial,
        .direction = direction,
        .operationID = generation,
        .ordinarySpeed = ordinarySpeed,
        .startedAt = clock_.now(),
    };
    ++progress_;
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.discreteStarted", [&] {
        return PlaybackTraceEvent {
            .operationID = generation,
            .generationID = generation,
            .position = origin,
            .stablePosition = origin,
            .publicationSerial = publicationSerial,
            .payload = { { "direction", std::string(traceDirectionText(direction)) },
                { "baselineSerial", publicationSerial }, { "pendingCount", pendingStepCount() } },
        };
    });
    commands_->step(generation, origin, direction, ordinarySpeed,
        [weak = std::weak_ptr(lifetime_), generation](std::optional<MPVNativeStepReceipt> receipt) {
            if (auto lifetime = weak.lock())
                lifetime->owner->nativeCommandFinished(generation, receipt);
        });
}

void MPVNeighbouringFrameProvider::nativeCommandFinished(
    std::uint64_t generation, const std::optional<MPVNativeStepReceipt>& receipt)
{
    // The answer must belong to the current generation and to a step still awaiting its command. A
    // second receipt for the same step finds it observing the engine and is dropped.
    if (generation != operationGeneration_ || !stepInFlight_ || stepInFlight_->operationID != generation
        || !std::holds_alternative<AwaitingCommand>(stepInFlight_->nativeProgress))
        return;
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation,
        receipt ? "frame.nativeCommandReady" : "frame.nativeCommandFailed",
        [&] { return PlaybackTraceEvent { .operationID = generation }; });
    // No receipt means the command failed, so the step ends here and its hold is released.
    if (!receipt) {
        failStep(*stepInFlight_, "nativeCommand");
        return;
    }
    // A receipt from another decoder revision, origin or direction proves
    // nothing about this step.
    if (!receipt->ticket.isCurrent() || receipt->origin != stepInFlight_->origin
        || receipt->direction != stepInFlight_->direction)
        return;
    // Judged from the picture the engine knew it stood on.
    MPVNativeStepReceipt accepted = *receipt;
    // The engine may have stood on another picture than the one asked for. With a request from
    // 5.000 and a shown origin of 4.960, both the step and the receipt continue from 4.960. This
    // has to follow the test above, which compares the origin that was requested.
    if (accepted.shownOrigin) {
        stepInFlight_->origin = *accepted.shownOrigin;
        accepted.origin = *accepted.shownOrigin;
        accepted.shownOrigin.reset();
    }
    // The landed picture is kept with the step and removed from the receipt, so there is one place
    // to look for it.
    stepInFlight_->landedPicture = accepted.landedPicture;
    accepted.landedPicture.reset();
    PausedEngineSettlement settlement;
    // Begun before it is stored below, because the step keeps its own copy and would not see a
    // later call on this one.
    settlement.begin();
    // Entered before the two calls at the end, so both find the step observing the engine and no
    // longer awaiting its command.
    stepInFlight_->nativeProgress = ObservingStoppedEngine { accepted, settlement };
    ++progress_;
    requestCaptureIfReady();
    sampleSettlingEngine();
}

void MPVNeighbouringFrameProvider::failStep(const PendingStep& failing, std::string_view reason)
{
    // The argument usually refers to stepInFlight_ or stepAwaitingDraw_, which clearActiveRequest
    // resets. Without this copy the final report would read a destroyed step.
    const PendingStep step = failing;
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.discreteFailed", [&] {
        return PlaybackTraceEvent {
            .operationID = step.operationID,
            .generationID = step.operationID,
            .position = step.origin,
            .stablePosition = step.origin,
            .publicationSerial = latestObservedPublicationSerial(),
            .payload = { { "reason", std::string(reason) } },
        };
    });
    if (trace.isEnabled())
        trace.precisionExited(traceContext(step.origin, step.origin, std::nullopt), reason);
    // Outdates the native command before the step is cleared, so a receipt still on its way is
    // ignored.
    commands_->invalidate(++operationGeneration_);
    clearActiveRequest(true, true);
    // Reported last, when nothing is active any more. A listener that asks for another step from
    // this callback would otherwise be refused by request.
    if (onRequestFinished)
        onRequestFinished(step.clientRequestID, false);
}

void MPVNeighbouringFrameProvider::clearActiveRequest(bool releasePresentation, bool stopAudio)
{
    // Remembered because the calls below may lead to a new operation. The hold may then belong to
    // that one and must not be released here.
    const std::uint64_t generation = operationGeneration_;
    const bool releases = releasePresentation && discretePresentationIsHeld_;
    // Lowered before other code is called, so a nested clear does not release the same hold twice.
    if (releases)
        discretePresentationIsHeld_ = false;
    stepInFlight_.reset();
    stepAwaitingDraw_.reset();
    preview_.reset();
    catchUp_.clear();
    if (stopAudio && audioPreview_)
        audioPreview_->stop();
    if (releases && generation == operationGeneration_ && onReleasePresentation)
        onReleasePresentation(false);
}

FramePresentationHold MPVNeighbouringFrameProvider::holdPresentation(std::uint64_t fallbackLatest)
{
    // Set even when no view is attached, so clearing the step follows the same path either way.
    discretePresentationIsHeld_ = true;
    if (onHoldPresentation)
        return onHoldPresentation();
    // Without a view the step runs on an imaginary hold.
    return { .latestPublicationSerial = fallbackLatest };
}

std::uint64_t MPVNeighbouringFrameProvider::pipelineLatestSerial() const
{
    // With no snapshot to ask, 0 never wins the comparison in request, and the anchor's serial
    // decides if there is one.
    return onPresentationTraceSnapshot ? onPresentationTraceSnapshot().latestPublicationSerial : 0;
}

} // namespace orvan
