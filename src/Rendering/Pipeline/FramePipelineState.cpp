/*
 * Finds which slot, and what content, belongs to a publication serial. Slots are searched first,
 * then the causal publication that may still share an earlier one's slot. These methods take no
 * lock, so the caller must hold the pipeline's.
 */
#include "Rendering/Pipeline/FramePipelineState.hpp"

namespace orvan {

std::optional<FrameSlotIndex> FramePipelineState::slotHolding(std::uint64_t serial) const
{
    for (std::size_t index = 0; index < frameSlots.size(); ++index) {
        if (frameSlots[index].content.contains(serial))
            return static_cast<FrameSlotIndex>(index);
    }
    return std::nullopt;
}

std::optional<FrameSlotContent> FramePipelineState::publicationContent(std::uint64_t serial) const
{
    if (const auto slot = slotHolding(serial))
        return this->slot(*slot).content;
    const auto& shared = causalPublicationLease.publication;
    if (!shared || !shared->sharesSlot || shared->serial != serial)
        return std::nullopt;
    // The content is built afresh from the lease, because the slot itself still names the earlier
    // publication.
    return FrameSlotContent::published(serial,
        FramePublicationOrigin::decoderBoundaryCapture({ shared->provenance, shared->evidence }), shared->update);
}

std::optional<FrameSlotIndex> FramePipelineState::takeSlotHolding(std::uint64_t serial)
{
    if (const auto slot = slotHolding(serial))
        return slot;
    auto& shared = causalPublicationLease.publication;
    if (!shared || !shared->sharesSlot || shared->serial != serial)
        return std::nullopt;
    // Comes before sharesSlot is cleared, since publicationContent finds a shared publication only
    // while that flag is set.
    slot(shared->slot).content = *publicationContent(serial);
    shared->sharesSlot = false;
    // If slot 2 held serial 7 and serial 8 takes it over, the engine's last render in slot 2 must
    // now be known as 8, because 7 no longer has a slot.
    if (lastEngineRender && lastEngineRender->slot == shared->slot)
        lastEngineRender->serial = serial;
    return shared->slot;
}

} // namespace orvan
