/*
 * Turns policy values in points into the pixel geometry of one draw. The steps in make depend on
 * each other: the scale gives the radii and the band, the radii give the reduction factor, radius
 * and factor give the margin, and band plus margin give the rows that size the blur surface.
 */
#include "Rendering/Backdrop/ControlsBackdropLayout.hpp"

#include <cmath>

namespace orvan {

namespace {

// Not a number counts as 0; the rest is clamped to 0...limit.
double clampedRadius(double points, double limit)
{
    if (!(points > 0))
        return 0;
    return points < limit ? points : limit;
}

// ceil(value), at most `limit` (a pixel count the caller already holds);
// none when not above 0 or not a number.
std::optional<int> ceilingPixels(double value, int limit)
{
    const double pixels = std::ceil(value);
    if (!(pixels > 0))
        return std::nullopt;
    // The comparison comes before the cast because converting a double beyond int's range is
    // undefined; infinity ends up as the limit.
    return pixels < limit ? static_cast<int>(pixels) : limit;
}

} // namespace

std::optional<ControlsBackdropLayout> ControlsBackdropLayout::make(int viewportWidth, int viewportHeight,
    double backingScale, float frameScaleY,
    const ControlsBackdropSettings& settings,
    std::optional<Size> keptBlurSize)
{
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return std::nullopt;
    ControlsBackdropLayout layout;
    layout.width = viewportWidth;
    layout.height = viewportHeight;
    const double scale = std::isfinite(backingScale) && backingScale > 0 ? backingScale : 1.0;
    const double largestExtent = (viewportWidth > viewportHeight ? viewportWidth : viewportHeight) / scale;

    layout.topRadius = scale * clampedRadius(settings.topBlurRadius, largestExtent);
    layout.bottomRadius = scale * clampedRadius(settings.bottomBlurRadius, largestExtent);
    const double smaller = layout.topRadius < layout.bottomRadius ? layout.topRadius : layout.bottomRadius;
    layout.maximumRadius = layout.topRadius > layout.bottomRadius ? layout.topRadius : layout.bottomRadius;
    layout.hasTwoRadii = smaller > 0 && layout.topRadius != layout.bottomRadius;

    const auto band = ceilingPixels(scale * settings.stripHeight, viewportHeight);
    if (!band)
        return std::nullopt;
    layout.band = *band;
    // The bar is half of what the frame leaves free: a frameScaleY of 0.75 in 1000 rows gives 125,
    // which hides a band of 120.
    const double letterboxBar = (1.0 - static_cast<double>(frameScaleY)) * viewportHeight / 2;
    if (letterboxBar >= layout.band)
        return std::nullopt;

    // Both blurs share one surface size, so the smaller radius decides how coarse it may be. At
    // scale 2 with radii 40 and 80 pixels, 40 / 3 is capped to 4; the margin is then 1.5 · 80 + 4
    // = 124 rows.
    double factor = (layout.hasTwoRadii ? smaller : layout.maximumRadius) / 3;
    if (factor > 2 * scale)
        factor = 2 * scale;
    if (!(factor >= 1))
        factor = 1;
    layout.downsampleFactor = factor;

    // A band that fills the view leaves no spare rows, and the margin becomes 0.
    const int spare = viewportHeight - layout.band;
    layout.margin = ceilingPixels(1.5 * layout.maximumRadius + factor, spare).value_or(0);
    layout.rows = layout.band + layout.margin;
    layout.sourceFraction = static_cast<float>(static_cast<double>(layout.rows) / viewportHeight);

    // A kept size does not change downsampleFactor, so the two need not match during a resize.
    if (keptBlurSize && keptBlurSize->width > 0) {
        layout.blurSize = *keptBlurSize;
    } else {
        layout.blurSize = { ceilingPixels(viewportWidth / factor, viewportWidth).value_or(1),
            ceilingPixels(layout.rows / factor, layout.rows).value_or(1) };
    }
    return layout;
}

} // namespace orvan
