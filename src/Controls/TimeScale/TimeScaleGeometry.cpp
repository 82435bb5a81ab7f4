#include "Controls/TimeScale/TimeScaleGeometry.hpp"

#include "Shared/NonNumbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvan::TimeScaleGeometry {

namespace {

struct Interval {
    std::optional<double> seconds;
    TimeScaleMark::Level level;
};

std::array<Interval, 3> intervals(double duration, std::optional<double> frameDuration)
{
    using Level = TimeScaleMark::Level;
    const auto level = [](double major, double medium, std::optional<double> minor) {
        return std::array<Interval, 3> { Interval { major, Level::major }, Interval { medium, Level::medium },
            Interval { minor, Level::minor } };
    };
    if (duration > 3600)
        return level(3600, 600, 60);
    if (duration > 600)
        return level(600, 60, 10);
    if (duration > 60)
        return level(60, 10, 1);
    if (frameDuration && !(std::isfinite(*frameDuration) && *frameDuration > 0))
        frameDuration.reset();
    return level(10, 1, frameDuration);
}

// Whether t lies on a multiple of s, within a relative tolerance of 1e-9
// (an absolute one below a second), so sums of frame durations still meet
// the whole seconds they add up to.
bool isMultiple(double t, double s)
{
    const double remainder = std::fabs(t - s * std::round(t / s));
    return std::fabs(t) < 1 ? remainder <= 1e-9 : remainder <= std::fabs(t) * 1e-9;
}

} // namespace

std::vector<TimeScaleMark> marks(double duration, double width, double densityThreshold,
    std::optional<double> frameDuration)
{
    std::vector<TimeScaleMark> result;
    if (!(std::isfinite(duration) && duration > 0 && std::isfinite(width) && width > 0))
        return result;
    const double threshold = NonNumbers::maximum(densityThreshold, 0);
    std::vector<double> seen;
    for (const auto& interval : intervals(duration, frameDuration)) {
        if (!interval.seconds)
            continue;
        const double seconds = *interval.seconds;
        // The free space between two marks bounds how many a level has, so
        // a drawn level never has more marks than the scale has points.
        if (threshold <= seconds / duration * width - markWidth && seconds < duration) {
            for (double k = 1;; ++k) {
                const double time = k * seconds;
                if (!(time < duration))
                    break;
                if (std::none_of(seen.begin(), seen.end(), [&](double coarser) { return isMultiple(time, coarser); }))
                    result.push_back({ time, interval.level });
            }
        }
        seen.push_back(seconds);
    }
    std::stable_sort(result.begin(), result.end(),
        [](const TimeScaleMark& a, const TimeScaleMark& b) { return a.time < b.time; });
    return result;
}

} // namespace orvan::TimeScaleGeometry
