#pragma once

#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"

#include <optional>

namespace orvan {

// The size the engine renders at: the video's aspect, filling the larger
// of the main and the projection surface (in backing pixels), scaled up as
// well as down; the main surface's size without a usable video size.
struct RenderTargetSize {
    // Sizes are checked here (a side that is not a finite, positive number
    // is unusable), because they come from the engine and the windowing
    // system; the result is whole pixels, within what a texture can be.
    static FrameRenderSize compute(FrameRenderSize mainBacking, FrameRenderSize projectionBacking,
        const std::optional<FrameRenderSize>& videoSize);

    // The largest side a render target gets.
    static constexpr double maximumSide = 16384;
};

} // namespace orvan
