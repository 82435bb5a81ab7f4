/*
 * Works out which scales a video can be shown at, given the smallest content size and the room on
 * the screen. Sizes are first reduced to scales, the tighter of the width and height ratios, and
 * all later decisions compare plain numbers. The forgiving path replaces a nominal scale that does
 * not fit with a nearby one and keeps the three choices in ascending order, while the strict path
 * only answers yes or no. Everything is computed from the arguments, with no shared state.
 */
#include "Window/VideoSizePolicy.hpp"

#include "Shared/NonNumbers.hpp"
#include "Window/WindowGeometry.hpp"

#include <charconv>
#include <climits>
#include <cmath>

namespace orvan::VideoSizePolicy {

namespace {

// Indexed through indexOf, so the order must match the values of Kind: small, mid, large.
constexpr std::array<double, 3> nominalScales { 0.5, 1.0, 2.0 };
// A difference in scale, not in pixels: on a video 1920 wide it amounts to about 2 pixels.
constexpr double tolerance = 0.001;
constexpr double chainFactor = 1.2;

using Scales = std::array<double, 3>;

std::size_t indexOf(Kind kind) { return static_cast<std::size_t>(kind); }

// The largest scale at which the video stays within the limit; 0 when the
// limit has no positive width and height.
double scaleWithin(const QSizeF& limit, const QSizeF& video)
{
    if (!(limit.width() > 0 && limit.height() > 0)) {
        return 0;
    }
    return NonNumbers::minimum(limit.width() / video.width(), limit.height() / video.height());
}

// Builds upwards from the smallest allowed scale, so the order of the steps matters: each replaced
// choice is 1.2 times the one before. A minimum of 1.5 gives 1.5, 1.8 and the nominal 2; a minimum
// of 2.5 gives 2.5, 3 and 3.6.
Scales minimumChoices(double minimumScale)
{
    auto scales = nominalScales;
    if (minimumScale > nominalScales[0]) {
        scales[0] = minimumScale;
    }
    if (minimumScale > nominalScales[1]) {
        scales[1] = scales[0] * chainFactor;
    }
    if (minimumScale > nominalScales[2]) {
        scales[2] = scales[1] * chainFactor;
    }
    return scales;
}

// Builds downwards from the large choice, the mirror of minimumChoices. A safe maximum of 0.4 with
// a visible one of 0.5 gives 0.4 for large, about 0.33 for mid and 0.28 for small.
Scales maximumChoices(double safeMaximumScale, double visibleMaximumScale)
{
    auto scales = nominalScales;
    if (visibleMaximumScale < nominalScales[2] && safeMaximumScale < nominalScales[2]) {
        scales[2] = safeMaximumScale;
    }
    if (safeMaximumScale < nominalScales[1]) {
        scales[1] = scales[2] / chainFactor;
    }
    if (safeMaximumScale < nominalScales[0]) {
        scales[0] = scales[1] / chainFactor;
    }
    return scales;
}

bool isNominal(double scale, Kind kind) { return std::abs(scale - nominalScales[indexOf(kind)]) < tolerance; }

} // namespace

int Choice::percentageOfActualSize() const
{
    const double percentage = std::round(scale * 100);
    // Checked before the cast, which is undefined for a number outside int; NaN fails both
    // comparisons and gives 0.
    if (!(percentage > INT_MIN && percentage < INT_MAX)) {
        return 0;
    }
    return static_cast<int>(percentage);
}

std::vector<Choice> choices(const QSizeF& videoSize, const QSizeF& minimum, const QSizeF& safeMaximum,
    const QSizeF& visibleMaximum)
{
    if (!WindowGeometry::isValidSize(videoSize)) {
        return {};
    }
    // A minimum beyond any finite scale would leave no size to offer: it
    // counts as no minimum.
    const double minimumScale = NonNumbers::finiteOr(scaleWithin(minimum, videoSize), 0);
    const double safeMaximumScale = scaleWithin(safeMaximum, videoSize);
    const double visibleMaximumScale = scaleWithin(visibleMaximum, videoSize);
    const auto fromMinimum = minimumChoices(minimumScale);
    const auto fromMaximum = maximumChoices(safeMaximumScale, visibleMaximumScale);

    Scales scales {};
    for (const auto kind : allKinds) {
        const auto index = indexOf(kind);
        const double nominal = nominalScales[index];
        // The minimum takes precedence: a nominal scale below it is replaced without looking at
        // the screen's limits.
        if (nominal < minimumScale) {
            scales[index] = fromMinimum[index];
            continue;
        }
        // Double size may cover the margin if it fits the visible frame. With a safe maximum of
        // 1.95 and a visible one of 2.05, large stays 2; with a visible one of 1.98 it drops to
        // 1.95.
        const bool mayFillVisibleFrame = kind == Kind::large && nominal <= visibleMaximumScale;
        const double limit = mayFillVisibleFrame ? visibleMaximumScale : safeMaximumScale;
        // For a 1920×1080 video with a low minimum, a safe area of 1440×810 and a visible frame of
        // 1536×864, the limit is 0.75, so small stays 0.5, mid becomes 0.625 and large 0.75.
        scales[index] = limit < nominal ? fromMaximum[index] : nominal;
    }
    // The two chains meet where a small minimum and a small screen both bend
    // them: a large video can get an actual size below half size, a tiny one
    // an actual size above double size. The outer choice then steps away
    // from the middle one.
    auto& [small, mid, large] = scales;
    // With a safe maximum of 0.55, mid is about 0.46 and lies below the nominal 0.5 of small, so
    // small moves to about 0.38. Mid itself never moves here.
    if (small >= mid) {
        small = mid / chainFactor;
    }
    if (mid >= large) {
        large = mid * chainFactor;
    }

    std::vector<Choice> result;
    result.reserve(allKinds.size());
    for (const auto kind : allKinds) {
        const double scale = NonNumbers::finiteOr(scales[indexOf(kind)], 0);
        // Exactness is judged on the final scale, after any step away from the middle choice.
        result.push_back({ kind, scale, isNominal(scale, kind) });
    }
    return result;
}

bool isStrictlyAvailable(double scale, const QSizeF& videoSize, const QSizeF& minimum, const QSizeF& visibleMaximum)
{
    if (!(scale > 0) || !WindowGeometry::isValidSize(videoSize)) {
        return false;
    }
    const double minimumScale = scaleWithin(minimum, videoSize);
    const double maximumScale = scaleWithin(visibleMaximum, videoSize);
    // The tolerance lets a size pass that misses by a rounding error: a video 1920 wide at scale 1
    // is accepted in a frame 1919 wide, where the maximum is about 0.9995.
    return minimumScale <= scale + tolerance && scale <= maximumScale + tolerance;
}

std::optional<double> physicalPixelScale(const QSizeF& panelPixels, const QSizeF& logicalPoints)
{
    if (!WindowGeometry::isValidSize(panelPixels) || !WindowGeometry::isValidSize(logicalPoints)) {
        return std::nullopt;
    }
    const double horizontal = panelPixels.width() / logicalPoints.width();
    const double vertical = panelPixels.height() / logicalPoints.height();
    // One scale can only describe square pixels, so differing ratios give none; the negated test
    // also catches NaN.
    if (!(std::abs(horizontal - vertical) < tolerance)) {
        return std::nullopt;
    }
    const double scale = 1 / horizontal;
    if (!std::isfinite(scale) || !(scale > 0)) {
        return std::nullopt;
    }
    return scale;
}

std::string formattedPhysicalPixelPercentage(double scale)
{
    // Large enough for any finite double in fixed notation, which takes at most 309 digits before
    // the point.
    std::array<char, 400> buffer {};
    const double percentage = NonNumbers::finiteOr(scale * 100, 0);
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), percentage,
        std::chars_format::fixed, 2);
    if (written.ec != std::errc()) {
        return "0";
    }
    std::string text(buffer.data(), written.ptr);
    // Two decimals always leave a point, so only decimals are trimmed.
    text.erase(text.find_last_not_of('0') + 1);
    // The point shields the zeros of the whole part: "100.00" is trimmed to "100." and then to
    // "100", while "12.50" becomes "12.5".
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace orvan::VideoSizePolicy
