#pragma once

#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <optional>

namespace orvan {

// Which slot the render queue may write next. A slot is protected while
// anyone may still show or need its picture: the latest publication (unless
// a retained picture stands in for it), the held, retained and step-rollback
// pictures, an unaccepted causal frame, the picture last drawn on the main
// surface, a slot being sampled right now, and a slot already being written.
struct FrameSlotReservation {
    static bool isProtected(const FramePipelineState& state, FrameSlotIndex index);
    // Lowest unprotected index, now marked as being written (its previous
    // publication is gone from this moment); none when all are protected.
    // A slot being spared is passed over as if protected. The caller holds
    // the pipeline's lock.
    static std::optional<FrameSlotIndex> reserveWritableSlot(FramePipelineState& state,
        std::optional<FrameSlotIndex> sparing = std::nullopt);
};

} // namespace orvan
