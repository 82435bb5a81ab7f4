/*
 * Finds a frame by its serial, scanning the slots in index order; the first whose content contains
 * it wins.
 */
#include "Rendering/FramePipelineState.hpp"

namespace orvan {

std::optional<FrameSlotIndex> FramePipelineState::slotHolding(std::uint64_t serial) const
{
    for (std::size_t index = 0; index < frameSlots.size(); ++index) {
        if (frameSlots[index].content.contains(serial))
            return static_cast<FrameSlotIndex>(index);
    }
    return std::nullopt;
}

} // namespace orvan
