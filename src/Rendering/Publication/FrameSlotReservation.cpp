/*
 * Picks the slot for the next picture and marks it as taken. reserveWritableSlot walks the indexes
 * upwards and asks isProtected about them, which checks the roles recorded in the pipeline state
 * and then the slot's own readers and content. Neither takes the lock itself.
 */
#include "Rendering/Publication/FrameSlotReservation.hpp"

namespace orvan {

bool FrameSlotReservation::isProtected(const FramePipelineState& state, FrameSlotIndex index)
{
    const auto is = [index](const std::optional<FrameSlotIndex>& slot) { return slot && *slot == index; };
    const auto& slot = state.slot(index);
    // A retained picture lifts this one protection; the tests below can still keep the published
    // slot.
    if (is(state.publishedSlot) && !state.retainedPresentationSlot)
        return true;
    if (is(state.heldPresentationSlot) || is(state.stepRollbackSlot) || is(state.retainedPresentationSlot))
        return true;
    if (is(state.causalPublicationLease.protectedSlot()))
        return true;
    // The projection surface mirrors the main one and follows it, so only
    // the main surface's picture must stay intact.
    if (state.drawnPresentation.main && state.drawnPresentation.main->slot == index)
        return true;
    return slot.readers != 0 || slot.content.isWriting();
}

std::optional<FrameSlotIndex> FrameSlotReservation::reserveWritableSlot(FramePipelineState& state,
    std::optional<FrameSlotIndex> sparing)
{
    for (FrameSlotIndex index = 0; index < static_cast<FrameSlotIndex>(FramePipelineState::slotCount); ++index) {
        if (index == sparing || isProtected(state, index))
            continue;
        // Marked before returning, so a second reservation passes over this slot while the write
        // lasts.
        state.slot(index).content.beginWriting();
        return index;
    }
    return std::nullopt;
}

} // namespace orvan
