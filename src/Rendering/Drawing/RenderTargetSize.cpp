#include "Rendering/Drawing/RenderTargetSize.hpp"

#include <cmath>

namespace orvan {

namespace {

bool usable(double side) { return std::isfinite(side) && side > 0; }

// A backing side as whole pixels: unusable sides are 0.
double backingSide(double side)
{
    if (!usable(side))
        return 0;
    return std::floor(side < RenderTargetSize::maximumSide ? side : RenderTargetSize::maximumSide);
}

// Raised to the next whole pixel, but a product that misses a whole number
// by rounding noise (1920 x 1280/1920) stays on it.
double renderedSide(double side)
{
    const double whole = std::ceil(side - 1e-6);
    if (!(whole >= 1))
        return 1;
    return whole < RenderTargetSize::maximumSide ? whole : RenderTargetSize::maximumSide;
}

} // namespace

FrameRenderSize RenderTargetSize::compute(FrameRenderSize mainBacking, FrameRenderSize projectionBacking,
    const std::optional<FrameRenderSize>& videoSize)
{
    const FrameRenderSize main { backingSide(mainBacking.width), backingSide(mainBacking.height) };
    if (!videoSize || !usable(videoSize->width) || !usable(videoSize->height))
        return main;
    const FrameRenderSize projection { backingSide(projectionBacking.width), backingSide(projectionBacking.height) };
    const double widest = main.width > projection.width ? main.width : projection.width;
    const double tallest = main.height > projection.height ? main.height : projection.height;
    // Nothing on screen yet (a view before its first layout): nothing to render.
    if (!(widest > 0) || !(tallest > 0))
        return main;
    const double byWidth = widest / videoSize->width;
    const double byHeight = tallest / videoSize->height;
    const double scale = byWidth < byHeight ? byWidth : byHeight;
    return { renderedSide(videoSize->width * scale), renderedSide(videoSize->height * scale) };
}

} // namespace orvan
