#pragma once

#include "Rendering/Frames/Slots/FrameSlotIndex.hpp"

#include <optional>

namespace orvan {

// The slot a new hold freezes: what the viewer saw last on the main surface,
// even when a newer frame was already published.
struct FramePresentationHoldSelection {
    static std::optional<FrameSlotIndex> slot(std::optional<FrameSlotIndex> lastDrawn,
        std::optional<FrameSlotIndex> /*latestPublished*/)
    {
        return lastDrawn;
    }
};

} // namespace orvan
