/*
 * Turns a transport mode into a transition destination: the two clock families carry over the
 * mode's rate, which must be present, and paused yields a paused anchor.
 */
#include "Playback/Model/PlaybackTransitionDestination.hpp"

namespace orvan {

PlaybackTransitionDestination PlaybackTransitionDestination::from(const PlaybackTransportMode& mode)
{
    switch (mode.family()) {
    case PlaybackTransportFamily::primaryClock:
        return primaryClock(*mode.rate());
    case PlaybackTransportFamily::logicalClock:
        return logicalClock(*mode.rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    return pausedAnchor();
}

} // namespace orvan
