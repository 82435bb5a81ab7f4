/*
 * Maps a digit to a whole-millisecond seek position: a recorded landing wins until reset, and
 * otherwise the digit's tenths of the duration are computed and clamped.
 */
#include "Playback/Model/Positioning/PercentageSeekMap.hpp"

#include <cmath>
#include <limits>

namespace orvan {

PercentageSeekMap::Position PercentageSeekMap::Position::fromSeconds(double seconds)
{
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds)) {
        // Infinities share the fate of NaN: there is no position to reach.
        return { 0 };
    }
    // 2^63 itself does not fit in the signed type, so this bound is inclusive, while -2^63 does
    // fit and the lower one is strict.
    if (milliseconds >= 0x1p63) {
        return { std::numeric_limits<std::int64_t>::max() };
    }
    if (milliseconds < -0x1p63) {
        return { std::numeric_limits<std::int64_t>::min() };
    }
    return { static_cast<std::int64_t>(milliseconds) };
}

PercentageSeekMap::Position PercentageSeekMap::destination(std::int64_t digit, double duration) const
{
    if (const auto found = resolvedPositions.find(digit); found != resolvedPositions.end()) {
        return found->second;
    }
    const double target = static_cast<double>(digit) * duration / 10.0;
    // Negated so that a NaN target lands here too.
    if (!(target >= 0)) {
        return Position::fromSeconds(0);
    }
    // Digit 12 of 100 seconds gives 120, which is cut to 100.
    if (duration > 0 && target > duration) {
        return Position::fromSeconds(duration);
    }
    return Position::fromSeconds(target);
}

void PercentageSeekMap::recordResolvedPosition(double seconds, std::int64_t digit)
{
    resolvedPositions.insert_or_assign(digit, Position::fromSeconds(seconds));
}

void PercentageSeekMap::reset()
{
    resolvedPositions.clear();
}

} // namespace orvan
