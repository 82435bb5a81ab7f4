/*
 * Converts 8-bit levels and luma knees into the composite's tone values. The knees are settled
 * first because they bound the lifts and reductions.
 */
#include "Rendering/Backdrop/ControlsBackdropTone.hpp"

namespace orvan {

namespace {

// Not a number counts as 0.
double clamped(double value, double upper)
{
    if (!(value > 0))
        return 0;
    return value < upper ? value : upper;
}

} // namespace

ControlsBackdropTone ControlsBackdropTone::make(const ControlsBackdropSettings& settings)
{
    const double highlight = clamped(settings.highlightCompressionKnee, 1);
    // Capping shadow at highlight keeps the two tone ranges from overlapping.
    const double shadow = clamped(settings.shadowLiftKnee, highlight);
    const double whiteSpan = 1 - highlight;
    // Positional, bottom before top. A bottom white level of 240 becomes a reduction of 15 / 255,
    // about 0.059.
    return { static_cast<float>(shadow),
        static_cast<float>(highlight),
        static_cast<float>(clamped(settings.bottomBlackLevel / 255, shadow)),
        static_cast<float>(clamped(settings.topBlackLevel / 255, shadow)),
        static_cast<float>(clamped(1 - settings.bottomWhiteLevel / 255, whiteSpan)),
        static_cast<float>(clamped(1 - settings.topWhiteLevel / 255, whiteSpan)) };
}

} // namespace orvan
