/*
 * Sorts a rate by sign and size: with a maximum of 2, rate 2 gives primaryClock, 2.5 and -1 give
 * logicalClock.
 */
#include "Playback/Transport/PlaybackTransportMode.hpp"

#include <cmath>

namespace orvan {

PlaybackTransportMode PlaybackTransportMode::movement(double rate, double maximumEngineDrivenRate)
{
    if (rate == 0 || !std::isfinite(rate)) {
        return paused();
    }
    if (rate > 0 && rate <= maximumEngineDrivenRate) {
        return primaryClock(rate);
    }
    return logicalClock(rate);
}

} // namespace orvan
