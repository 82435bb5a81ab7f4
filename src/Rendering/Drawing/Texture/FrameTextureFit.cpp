/*
 * Compares the viewport's aspect with the frame's and shrinks only the axis with room to spare.
 */
#include "Rendering/Drawing/Texture/FrameTextureFit.hpp"

#include <cmath>

namespace orvan {

FrameTextureFit FrameTextureFit::fit(int viewportWidth, int viewportHeight, FrameRenderSize frameSize)
{
    const double height = viewportHeight <= 1 ? 1.0 : static_cast<double>(viewportHeight);
    const double viewAspect = static_cast<double>(viewportWidth) / height;
    const double frameAspect = frameSize.width / frameSize.height;
    // Also catches a 0 x 0 frame, whose aspect is NaN, and a viewport of width 0.
    if (!std::isfinite(viewAspect) || !std::isfinite(frameAspect) || !(viewAspect > 0) || !(frameAspect > 0))
        return {};
    FrameTextureFit result;
    // A 4:3 frame in a 16:9 view gets scaleX 0.75.
    if (viewAspect > frameAspect)
        result.scaleX = static_cast<float>(frameAspect / viewAspect);
    if (viewAspect < frameAspect)
        result.scaleY = static_cast<float>(viewAspect / frameAspect);
    return result;
}

} // namespace orvan
