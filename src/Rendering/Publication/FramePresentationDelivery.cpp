/*
 * Lets a burst of publications share one announcement. A delivery calls begin to learn which
 * serial to announce, and finish with that serial once its callback is done. presentationPending
 * stays true between the two, so publishCurrent plans no second delivery meanwhile.
 */
#include "Rendering/Publication/FramePresentationDelivery.hpp"

#include "Rendering/Frames/FramePublicationDeliverySelection.hpp"

namespace orvan {

namespace {

std::optional<FrameSlotIndex> selectedSlot(const FramePipelineState& state)
{
    const auto slot = FramePublicationDeliverySelection::slot(state.presentationHold.owner, state.publishedSlot,
        state.retainedPresentationSlot);
    if (!slot || !state.isValidSlot(*slot))
        return std::nullopt;
    return slot;
}

} // namespace

std::optional<FramePresentationDelivery::Announcement> FramePresentationDelivery::begin(FramePipelineState& state)
{
    const auto slot = selectedSlot(state);
    const auto* publication = slot ? state.slot(*slot).content.publication() : nullptr;
    if (!publication) {
        state.presentationPending = false;
        return std::nullopt;
    }
    return Announcement { publication->serial, publication->origin.movementToken() };
}

bool FramePresentationDelivery::finish(FramePipelineState& state, std::uint64_t deliveredSerial)
{
    state.presentationPending = false;
    if (!state.configuration.enabled)
        return false;
    const auto slot = selectedSlot(state);
    if (!slot)
        return false;
    const auto* publication = state.slot(*slot).content.publication();
    // After announcing serial 7, a slot still at 7 ends the chain. A slot now at 9, or one without
    // a publication, asks for another turn, whose begin looks again.
    if (publication && publication->serial == deliveredSerial)
        return false;
    state.presentationPending = true;
    return true;
}

} // namespace orvan
