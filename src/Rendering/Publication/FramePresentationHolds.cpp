/*
 * Freezes, swaps and hands back the picture on screen by moving slot indices in the pipeline
 * state; no pixels are copied. A hold starts in hold or holdSettledPause, is adjusted by pin,
 * retain or transfer while its owner still has it, and ends in reveal or release, which leave the
 * chosen picture in publishedSlot before the hold's own slots are emptied. Native frame steps add
 * a rollback slot, the origin to return to unless keepDrawnStepPreview settles on the preview. The
 * trace functions only turn the resulting serials into records.
 */
#include "Rendering/Publication/FramePresentationHolds.hpp"

#include "Rendering/Frames/Holds/FramePresentationHoldSelection.hpp"

#include <string>

namespace orvan {

namespace {

std::optional<FrameSlotIndex> mainDrawnSlot(const FramePipelineState& state)
{
    if (!state.drawnPresentation.main)
        return std::nullopt;
    return state.drawnPresentation.main->slot;
}

// Read from the record of the draw, not from the slot, so it still names what was drawn after the
// slot has taken another publication.
std::optional<std::uint64_t> drawnSerial(const FramePipelineState& state)
{
    if (!state.drawnPresentation.main)
        return std::nullopt;
    return state.drawnPresentation.main->publicationSerial;
}

// No value means no slot is held; 0 means one is held but has no publication to name.
std::optional<std::uint64_t> heldSerial(const FramePipelineState& state)
{
    if (!state.heldPresentationSlot)
        return std::nullopt;
    return FramePresentationHolds::serialIn(state, *state.heldPresentationSlot);
}

// A movement keeps publishing for its own owners; any other owner's hold
// ends the movement's claim on new frames.
bool keepsMovementToken(const FramePresentationHoldOwner& owner)
{
    return owner.is<FramePresentationHoldOwner::EngineDrivenTransition>()
        || owner.is<FramePresentationHoldOwner::LogicalClock>();
}

// Frame stepping and frame navigation leave on screen what the viewer last
// saw, not what their own hold last pinned.
bool keepsDrawnPicture(const FramePresentationHoldOwner& owner)
{
    return owner.is<FramePresentationHoldOwner::FrameNavigation>() || owner.isNativeFrameStep();
}

// Erases what heldSerial and the choice of a kept picture depend on, so callers read those first.
// The owner is not touched here.
void clearPresentationSlots(FramePipelineState& state)
{
    state.heldPresentationSlot.reset();
    state.retainedPresentationSlot.reset();
    state.stepRollbackSlot.reset();
}

} // namespace

std::uint64_t FramePresentationHolds::serialIn(const FramePipelineState& state, FrameSlotIndex slot)
{
    if (!state.isValidSlot(slot))
        return 0;
    return state.slot(slot).content.serial().value_or(0);
}

// A refused owner changes nothing and only gets the current serials back. An accepted one starts
// without the previous owner's rollback slot, retained candidate or causal lease.
FramePresentationHolds::HoldOutcome FramePresentationHolds::hold(FramePipelineState& state, const Owner& owner)
{
    const bool heldBefore = state.presentationHold.isHeld();
    if (state.presentationHold.acquire(owner)) {
        state.stepRollbackSlot.reset();
        // publishCurrent drops an ordinary job whose token differs from this one, so clearing it
        // stops frames already under way for the old movement from being published.
        if (!keepsMovementToken(owner))
            state.movementToken.reset();
        // A new owner of an existing hold inherits its picture.
        if (!heldBefore)
            state.heldPresentationSlot = FramePresentationHoldSelection::slot(mainDrawnSlot(state), state.publishedSlot);
        state.retainedPresentationSlot.reset();
        state.causalPublicationLease.reset();
    }
    return { { heldSerial(state), state.publicationSerial, drawnSerial(state) }, !heldBefore };
}

// The held slot is left alone, so the picture does not change with the owner. Only the retained
// candidate is examined again.
bool FramePresentationHolds::transfer(FramePipelineState& state, const Owner& from, const Owner& to,
    std::optional<std::uint64_t> retaining)
{
    // The order matters: the new owner is tried only once the old one is known to hold, so a
    // caller with outdated knowledge cannot take over somebody else's hold.
    if (!state.presentationHold.isHeldBy(from) || !state.presentationHold.acquire(to))
        return false;
    state.stepRollbackSlot.reset();
    const auto& retained = state.retainedPresentationSlot;
    // With retaining at 12, a candidate slot holding 12 survives the change of owner; one holding
    // 13, or a call without a serial to retain, loses the candidate.
    if (!(retaining && retained && serialIn(state, *retained) == *retaining))
        state.retainedPresentationSlot.reset();
    return true;
}

// Unlike hold, this leaves the movement token and the causal lease as they are, and it changes
// nothing at all when a condition fails.
std::optional<FramePresentationHold> FramePresentationHolds::holdSettledPause(FramePipelineState& state,
    const Owner& owner,
    std::uint64_t expectedLatestSerial)
{
    const auto& drawn = state.drawnPresentation.main;
    // If 40 is expected, both the latest publication and the drawn one must be 40. Once 41 is
    // published the pause is no longer settled, even while 40 is still on screen.
    if (state.presentationHold.isHeld() || state.publicationSerial != expectedLatestSerial || !drawn
        || drawn->publicationSerial != expectedLatestSerial)
        return std::nullopt;
    state.heldPresentationSlot = drawn->slot;
    state.retainedPresentationSlot.reset();
    state.presentationHold.acquire(owner);
    return FramePresentationHold { expectedLatestSerial, state.publicationSerial, expectedLatestSerial };
}

// Puts a particular publication on screen for the current owner. It fails without moving the held
// or published slot when the owner has changed or no slot has that serial.
bool FramePresentationHolds::pin(FramePipelineState& state, const Owner& owner, std::uint64_t serial)
{
    if (!state.presentationHold.isHeldBy(owner))
        return false;
    const auto slot = state.takeSlotHolding(serial);
    if (!slot)
        return false;
    state.heldPresentationSlot = *slot;
    // The published slot moves too, so a later release that shows the latest does not fall back to
    // a frame from before the pin, unless something newer was published in between.
    state.publishedSlot = *slot;
    // The candidate has become the held picture, and retain likewise refuses a slot that is
    // already held.
    if (state.retainedPresentationSlot == *slot)
        state.retainedPresentationSlot.reset();
    return true;
}

// Keeps a second picture beside the held one without showing it in its place. A later retain
// replaces the earlier candidate.
bool FramePresentationHolds::retain(FramePipelineState& state, const Owner& owner, std::uint64_t serial)
{
    if (!state.presentationHold.isHeldBy(owner))
        return false;
    const auto slot = state.takeSlotHolding(serial);
    if (!slot || state.heldPresentationSlot == *slot)
        return false;
    state.retainedPresentationSlot = *slot;
    return true;
}

void FramePresentationHolds::discardRetained(FramePipelineState& state, const Owner& owner)
{
    if (state.presentationHold.isHeldBy(owner))
        state.retainedPresentationSlot.reset();
}

// Ends the hold on one chosen publication. A deferred result leaves the hold and its picture
// standing, so the same owner can ask again.
FramePresentationHolds::RevealOutcome FramePresentationHolds::reveal(FramePipelineState& state, const Owner& owner,
    std::uint64_t serial)
{
    if (!state.presentationHold.isHeldBy(owner))
        return {};
    const auto slot = state.takeSlotHolding(serial);
    if (!slot)
        return { RevealResult::deferred, {} };
    // Gathered before the slots are cleared, since the released serial is read through the held
    // slot.
    const ReleaseFacts facts { .showLatest = false,
        .transitioned = true,
        .releasedHeldSerial = heldSerial(state),
        .drawnSerial = drawnSerial(state),
        .latestSerial = state.publicationSerial,
        .acceptedSerial = serial };
    // This may step back: with 15 the latest serial and 12 accepted, the slot of 12 becomes the
    // published one, and the facts report both numbers.
    state.publishedSlot = *slot;
    clearPresentationSlots(state);
    state.presentationHold.reset();
    return { RevealResult::revealed, facts };
}

std::optional<FramePresentationHolds::ReleaseFacts> FramePresentationHolds::release(FramePipelineState& state,
    const std::optional<Owner>& requester,
    bool showLatest)
{
    // Noted before the hold is given up, because afterwards it can no longer tell whether there
    // was anything to release.
    const bool heldBefore = state.presentationHold.isHeld();
    if (!state.presentationHold.release(requester))
        return std::nullopt;
    const auto released = heldSerial(state);
    if (heldBefore && !showLatest) {
        // The step's origin comes first. With the rollback slot at 2 and slot 4 both held and
        // drawn, slot 2 is kept. Without an origin, a frame step or navigation keeps the drawn
        // slot and any other requester, or none, the held one.
        std::optional<FrameSlotIndex> kept = state.stepRollbackSlot;
        if (!kept)
            kept = requester && keepsDrawnPicture(*requester) ? mainDrawnSlot(state) : state.heldPresentationSlot;
        // With no picture to keep (nothing was held or drawn yet), the latest
        // publication stays: forgetting it would leave the view black until
        // the engine happens to render again, which a paused engine may never.
        if (kept)
            state.publishedSlot = *kept;
    }
    clearPresentationSlots(state);
    return ReleaseFacts { .showLatest = showLatest,
        .transitioned = heldBefore,
        .releasedHeldSerial = released,
        .drawnSerial = drawnSerial(state),
        .latestSerial = state.publicationSerial };
}

// Swaps the origin back in while the step goes on holding. The rollback slot stays set, so a
// release that does not show the latest also ends on the origin.
bool FramePresentationHolds::restoreStepOrigin(FramePipelineState& state)
{
    const auto& owner = state.presentationHold.owner;
    if (!owner || !owner->isNativeFrameStep() || !state.stepRollbackSlot)
        return false;
    state.heldPresentationSlot = state.stepRollbackSlot;
    const auto drawn = mainDrawnSlot(state);
    // With nothing drawn yet a redraw is needed as well; only an origin already on the main
    // surface makes it needless.
    return !drawn || *drawn != *state.stepRollbackSlot;
}

std::optional<DrawnStepPreview> FramePresentationHolds::drawnStepPreview(const FramePipelineState& state)
{
    const auto& owner = state.presentationHold.owner;
    // An empty rollback slot means there is no origin left to choose against, so the picture no
    // longer counts as a mere preview.
    if (!owner || !owner->isNativeFrameStep() || !state.stepRollbackSlot)
        return std::nullopt;
    return drawnCachedStepPicture(state);
}

std::optional<DrawnStepPreview> FramePresentationHolds::drawnCachedStepPicture(const FramePipelineState& state)
{
    const auto& drawn = state.drawnPresentation.main;
    if (!drawn || !state.isValidSlot(drawn->slot))
        return std::nullopt;
    const auto* publication = state.slot(drawn->slot).content.publication();
    // The slot may have been filled again since the draw. Its serial must still be the drawn one,
    // or the position found below would belong to a different picture.
    if (!publication || publication->serial != drawn->publicationSerial
        || !(publication->origin == FramePublicationOrigin::cachedScrubPreview(Owner::nativeFrameStep())))
        return std::nullopt;
    const auto position = state.sampledPositions.find(publication->serial);
    if (position == state.sampledPositions.end())
        return std::nullopt;
    return DrawnStepPreview { publication->serial, position->second };
}

std::optional<DrawnStepPreview> FramePresentationHolds::keepDrawnStepPreview(FramePipelineState& state)
{
    const auto preview = drawnStepPreview(state);
    // Pinning comes before the origin is forgotten: if it fails, the rollback slot is still there
    // and a release can return to it.
    if (!preview || !pin(state, Owner::nativeFrameStep(), preview->serial))
        return std::nullopt;
    state.stepRollbackSlot.reset();
    return preview;
}

// Looks at the held slot, not the drawn one, so it can be true before the preview has reached the
// main surface.
bool FramePresentationHolds::holdsCachedStepPreview(const FramePipelineState& state)
{
    const auto& owner = state.presentationHold.owner;
    if (!owner || !owner->isNativeFrameStep() || !state.stepRollbackSlot || !state.heldPresentationSlot
        || !state.isValidSlot(*state.heldPresentationSlot))
        return false;
    const auto* publication = state.slot(*state.heldPresentationSlot).content.publication();
    return publication && publication->origin == FramePublicationOrigin::cachedScrubPreview(Owner::nativeFrameStep());
}

bool FramePresentationHolds::hasRetainedInitialPicture(const FramePipelineState& state)
{
    const auto& owner = state.presentationHold.owner;
    return owner && owner->isMediaReplacement() && state.retainedPresentationSlot.has_value();
}

FramePresentationTraceSnapshot FramePresentationHolds::traceSnapshot(const FramePipelineState& state)
{
    FramePresentationTraceSnapshot snapshot { heldSerial(state), state.publicationSerial, drawnSerial(state) };
    if (const auto& owner = state.presentationHold.owner)
        snapshot.presentationOwner = std::string(owner->diagnosticsDescription());
    return snapshot;
}

PlaybackTracePayload FramePresentationHolds::heldPayload(const HoldOutcome& outcome)
{
    PlaybackTracePayload payload { { "transitioned", outcome.transitioned },
        { "drawnSerial", traceValueOrNull(outcome.hold.drawnPublicationSerial) } };
    // The key is left out when no slot is held, whereas a missing drawn serial is written as null.
    if (outcome.hold.heldPublicationSerial)
        payload["heldSerial"] = *outcome.hold.heldPublicationSerial;
    return payload;
}

PlaybackTracePayload FramePresentationHolds::releasedPayload(const ReleaseFacts& facts)
{
    PlaybackTracePayload payload { { "showLatest", facts.showLatest },
        { "transitioned", facts.transitioned },
        { "releasedHeldSerial", traceValueOrNull(facts.releasedHeldSerial) },
        { "drawnSerial", traceValueOrNull(facts.drawnSerial) } };
    // Only reveal fills in the accepted serial, so a plain release carries neither of these two
    // keys.
    if (facts.acceptedSerial) {
        payload["acceptedSerial"] = *facts.acceptedSerial;
        payload["latestSerial"] = facts.latestSerial;
    }
    return payload;
}

} // namespace orvan
