#pragma once

#include <QSizeF>

#include <array>
#include <optional>
#include <string>
#include <vector>

// The half, actual and double size choices of the size commands, the strict
// availability test and the physical-pixel scale: pure functions of sizes in
// points, reading no policy, screen or window. A scale is video points per
// video pixel; 1 is one point per pixel.
namespace orvan::VideoSizePolicy {

enum class Kind {
    small,
    mid,
    large,
};

// Every kind, in order; a kind's place here indexes the nominal scales.
inline constexpr std::array<Kind, 3> allKinds { Kind::small, Kind::mid, Kind::large };

struct Choice {
    Kind kind = Kind::small;
    double scale = 0;
    // The scale is its kind's nominal scale, within a thousandth.
    bool isExact = false;

    // The scale as a whole percentage, halves rounded away from zero.
    int percentageOfActualSize() const;

    bool operator==(const Choice&) const = default;
};

// The three choices for a video, in kind order; none for an invalid video
// size. The minimum is the smallest allowed video size, the safe maximum the
// largest that keeps the window inside the screen's visible frame less its
// margin, the visible maximum the largest inside the whole visible frame. Half
// and actual size must fit the safe area, double size may use the visible
// frame; a choice that cannot be nominal is replaced by a neighbour on a chain
// of factors of 1.2, so the three stay distinct steps in increasing order.
std::vector<Choice> choices(const QSizeF& videoSize, const QSizeF& minimum, const QSizeF& safeMaximum,
    const QSizeF& visibleMaximum);

// Whether a size at exactly this scale may be offered: it covers the minimum
// and fits the whole visible frame, each within a thousandth.
bool isStrictlyAvailable(double scale, const QSizeF& videoSize, const QSizeF& minimum, const QSizeF& visibleMaximum);

// The scale at which one video pixel is one panel pixel; none unless the
// panel is scaled alike in both directions.
std::optional<double> physicalPixelScale(const QSizeF& panelPixels, const QSizeF& logicalPoints);

// The scale as a percentage with at most two decimals and no trailing zeros:
// 0.5 is "50", 0.625 "62.5", 0.4375 "43.75".
std::string formattedPhysicalPixelPercentage(double scale);

} // namespace orvan::VideoSizePolicy
