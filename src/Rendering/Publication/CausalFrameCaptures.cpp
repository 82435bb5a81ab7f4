/*
 * Moves a causal capture from its request to the slot that shows it. The evidence is checked
 * first, without any pipeline state; installing then makes the lease expect the capture, and
 * rendering later leaves a publication waiting there. Accepting, pinning and retaining all take
 * that publication through one helper and differ in which slot roles they assign. Discarding ends
 * a request by its token instead.
 */
#include "Rendering/Publication/CausalFrameCaptures.hpp"

namespace orvan {

namespace {

// A pipeline with no decoder execution is bound to nothing, so every ticket fails.
bool isBound(const FramePipelineState& state, const MPVDecoderFrameEvidence& evidence)
{
    return state.decoderExecution && evidence.ticket.belongs(state.decoderExecution.get());
}

// The waiting publication's slot, consumed: one sharing the slot of an
// earlier publication takes the slot over first.
std::optional<FrameSlotIndex> takeLeased(FramePipelineState& state, const CausalFramePublicationProvenance& provenance,
    std::uint64_t serial)
{
    const auto& publication = state.causalPublicationLease.publication;
    // Checked before accept, which consumes the publication. Provenance and serial must both
    // match, so a wrong request moves no slot: if serial 12 waits in a slot it shares with serial
    // 9, asking for 11 leaves the slot with 9, while asking for 12 takes it over.
    if (publication && publication->sharesSlot && publication->provenance == provenance && publication->serial == serial)
        state.takeSlotHolding(serial);
    return state.causalPublicationLease.accept(provenance, serial);
}

// A slot that becomes the held one must not stay retained as well, so its retained mark is
// cleared; another retained slot is left alone.
void clearRetainedIf(FramePipelineState& state, FrameSlotIndex slot)
{
    if (state.retainedPresentationSlot == slot)
        state.retainedPresentationSlot.reset();
}

} // namespace

bool CausalFrameCaptures::admits(const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    // No tolerance: a frame proven for another time is not this target's.
    if (!(evidence.target() == provenance.target))
        return false;
    const bool stepStage = provenance.stage == PositionPublicationStage::nativeFrameStep;
    // The comparison works both ways: a step stage refuses a seek's evidence, and any other stage
    // refuses a step's.
    if (stepStage != evidence.isNativeFrameStep())
        return false;
    if (stepStage && !provenance.captureAttemptID)
        return false;
    return evidence.permitsCapture();
}

bool CausalFrameCaptures::admits(const AppDrivenMovementPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    if (!(evidence.target() == provenance.target) || evidence.isNativeFrameStep())
        return false;
    return evidence.permitsCapture();
}

bool CausalFrameCaptures::install(FramePipelineState& state, const CausalFramePublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    // An unbound request returns before the lease is touched, so an earlier expectation survives
    // it.
    if (!isBound(state, evidence))
        return false;
    state.causalPublicationLease.expect(provenance, evidence);
    return true;
}

bool CausalFrameCaptures::installMediaLoad(FramePipelineState& state, const MediaSessionID& id,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto& lease = state.causalPublicationLease;
    // The lease is idle only when it neither expects a capture nor has a publication waiting to be
    // taken.
    if (!isBound(state, evidence) || lease.expectedCapture || lease.publication)
        return false;
    state.causalPublicationLease.expect(CausalFramePublicationProvenance::mediaLoad(id), evidence);
    return true;
}

bool CausalFrameCaptures::accept(FramePipelineState& state, const std::optional<Owner>& owner,
    const CausalFramePublicationProvenance& provenance, std::uint64_t serial)
{
    // Ownership is checked before anything is taken, so a refused owner leaves the publication for
    // its rightful requester. Pin and retain keep the same order.
    if (owner && !state.presentationHold.isHeldBy(*owner))
        return false;
    const auto slot = takeLeased(state, provenance, serial);
    if (!slot)
        return false;
    state.publishedSlot = *slot;
    // Without an owner only the published slot changes; a held picture stays in place.
    if (owner) {
        state.heldPresentationSlot = *slot;
        clearRetainedIf(state, *slot);
    }
    return true;
}

// Has the effect of accept with an owner, but here an owner is required.
bool CausalFrameCaptures::pin(FramePipelineState& state, const Owner& owner,
    const CausalFramePublicationProvenance& provenance, std::uint64_t serial)
{
    if (!state.presentationHold.isHeldBy(owner))
        return false;
    const auto slot = takeLeased(state, provenance, serial);
    if (!slot)
        return false;
    state.heldPresentationSlot = *slot;
    state.publishedSlot = *slot;
    clearRetainedIf(state, *slot);
    return true;
}

bool CausalFrameCaptures::retain(FramePipelineState& state, const Owner& owner,
    const CausalFramePublicationProvenance& provenance, std::uint64_t serial)
{
    if (!state.presentationHold.isHeldBy(owner))
        return false;
    const auto slot = takeLeased(state, provenance, serial);
    // The publication is already taken at this point, so a false answer for the held slot does not
    // mean that it can be tried again.
    if (!slot || state.heldPresentationSlot == *slot)
        return false;
    // Published and held slots stay as they are; the frame is only kept aside.
    state.retainedPresentationSlot = *slot;
    return true;
}

// Matches only app-driven movement captures of this request, so captures of other kinds stay in
// the lease.
void CausalFrameCaptures::discard(FramePipelineState& state, const PreviewOperationToken& request)
{
    state.causalPublicationLease.discard([&request](const CausalFramePublicationProvenance& provenance) {
        const auto* movement = provenance.appDrivenMovementProvenance();
        return movement && movement->request == request;
    });
}

// The counterpart for position captures, matched by their token.
void CausalFrameCaptures::discard(FramePipelineState& state, const PositionOperationToken& token)
{
    state.causalPublicationLease.discard([&token](const CausalFramePublicationProvenance& provenance) {
        const auto* position = provenance.positionProvenance();
        return position && position->token == token;
    });
}

} // namespace orvan
