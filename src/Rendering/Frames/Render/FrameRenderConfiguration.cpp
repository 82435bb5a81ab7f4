#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"

namespace orvan {

bool FrameRenderConfiguration::configure(bool newEnabled, FrameRenderSize newTargetSize, bool coreChanged,
    bool preservingRenderSize)
{
    if (coreChanged) {
        targetSize = newTargetSize;
        enabled = newEnabled;
        invalidatePublications();
        return newEnabled;
    }
    if (preservingRenderSize && newEnabled == enabled) {
        // A live resize keeps rendering at the old size, unless there was
        // no usable size yet.
        if (!(targetSize.width > 0) || !(targetSize.height > 0))
            targetSize = newTargetSize;
        return false;
    }
    // A new size renders the shown picture again at once: a paused or ended
    // picture would otherwise keep its old size until the engine next asks.
    const bool resized = !(newTargetSize == targetSize) && newTargetSize.isRenderable();
    targetSize = newTargetSize;
    if (newEnabled == enabled)
        return enabled && resized;
    enabled = newEnabled;
    invalidatePublications();
    return newEnabled;
}

} // namespace orvan
