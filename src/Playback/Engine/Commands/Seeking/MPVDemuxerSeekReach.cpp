/*
 * Detects exact seeks that landed late and works out the next, longer reach to try.
 */
#include "Playback/Engine/Commands/Seeking/MPVDemuxerSeekReach.hpp"

#include <algorithm>
#include <cmath>

namespace orvan {

bool MPVDemuxerSeekReach::landedLate(double target, double position)
{
    if (!std::isfinite(target) || !std::isfinite(position))
        return false;
    return position > target + tolerance;
}

std::optional<double> MPVDemuxerSeekReach::widened(double reach, double target)
{
    if (!std::isfinite(reach) || reach < 0)
        reach = 0;
    // A reach that takes the demuxer to the beginning cannot be widened further.
    const double fromBeginning = std::max(target, 0.0) + initial;
    if (reach >= fromBeginning)
        return std::nullopt;
    // For a target of 100 the reach goes 0, 1, 2, 4, 8, 16 and then 101, the full distance plus
    // initial, after which the check above returns none.
    double next = reach < initial ? initial : reach * 2;
    if (next > widest)
        next = fromBeginning;
    return std::min(next, fromBeginning);
}

} // namespace orvan
