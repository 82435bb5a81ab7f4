#pragma once

#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"

namespace orvan {

// How a frame sits in a viewport with its aspect kept: the half-extent of
// the centred frame rectangle in normalised device coordinates. The rest of
// the viewport stays black.
struct FrameTextureFit {
    float scaleX = 1;
    float scaleY = 1;

    // A viewport height of 0 or 1 counts as 1. A frame size that gives no
    // usable aspect fills the viewport.
    static FrameTextureFit fit(int viewportWidth, int viewportHeight, FrameRenderSize frameSize);

    bool operator==(const FrameTextureFit&) const = default;
};

} // namespace orvan
