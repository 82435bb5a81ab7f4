/*
 * Converts a transport mode into a transition destination, and a destination into the endpoint
 * used for diagnostics, carrying a clock's rate across unchanged.
 */
#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"

namespace orvan {

PlaybackTransitionDestination PlaybackTransitionDestination::from(const PlaybackTransportMode& mode)
{
    switch (mode.family()) {
    case PlaybackTransportFamily::primaryClock:
        // The rate is dereferenced without a test, so a mode of either clock family has to carry
        // one; the paused case never reads it.
        return primaryClock(*mode.rate());
    case PlaybackTransportFamily::logicalClock:
        return logicalClock(*mode.rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    return pausedAnchor();
}

PlaybackTransitionEndpoint PlaybackTransitionDestination::endpoint() const
{
    if (const auto* primary = as<PrimaryClock>()) {
        return PlaybackTransitionEndpoint::primaryClock(primary->rate);
    }
    if (const auto* logical = as<LogicalClock>()) {
        return PlaybackTransitionEndpoint::logicalClock(logical->rate);
    }
    return PlaybackTransitionEndpoint::pausedAnchor();
}

} // namespace orvan
