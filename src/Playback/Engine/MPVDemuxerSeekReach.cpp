#include "Playback/Engine/MPVDemuxerSeekReach.hpp"

#include <algorithm>
#include <cmath>

namespace orvan {

bool MPVDemuxerSeekReach::landedLate(double target, double position, double frameInterval)
{
    if (!std::isfinite(target) || !std::isfinite(position))
        return false;
    // The engine shows the first frame at or after the target, so a frame
    // that started a whole interval after the target has a predecessor that
    // should have been shown. Without a frame rate, anything after the target
    // is suspect.
    if (!std::isfinite(frameInterval) || frameInterval <= 2 * tolerance)
        return position > target + tolerance;
    return position > target + frameInterval - tolerance;
}

std::optional<double> MPVDemuxerSeekReach::widened(double reach, double target)
{
    if (!std::isfinite(reach) || reach < 0)
        reach = 0;
    // A reach that takes the demuxer to the beginning cannot be widened further.
    const double fromBeginning = std::max(target, 0.0) + initial;
    if (reach >= fromBeginning)
        return std::nullopt;
    double next = reach < initial ? initial : reach * 2;
    if (next > widest)
        next = fromBeginning;
    return std::min(next, fromBeginning);
}

} // namespace orvan
