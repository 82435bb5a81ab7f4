#pragma once

#include <optional>
#include <vector>

namespace orvan {

// One tick of the time scale under the timeline.
struct TimeScaleMark {
    enum class Level {
        major,
        medium,
        minor,
    };

    double time = 0; // seconds
    Level level = Level::major;

    bool operator==(const TimeScaleMark&) const = default;
};

namespace TimeScaleGeometry {

// Points.
inline constexpr double markWidth = 1.0;

// The marks of a scale `width` points wide for the duration: three levels
// whose intervals follow the duration (down to single frames of a short
// clip), each level only when the free space between two of its marks is
// at least the threshold. A finer level never repeats a coarser level's
// position, and there is no mark at 0. Sorted by time. Empty unless the
// duration and the width are finite and above 0.
std::vector<TimeScaleMark> marks(double duration, double width, double densityThreshold,
    std::optional<double> frameDuration);

} // namespace TimeScaleGeometry

} // namespace orvan
