/*
 * Converts a transport mode into a transition endpoint and writes an endpoint as text for traces.
 */
#include "Playback/Transport/Transitions/PlaybackTransitionEndpoint.hpp"

#include "Shared/DecimalText.hpp"

namespace orvan {

PlaybackTransitionEndpoint PlaybackTransitionEndpoint::from(const PlaybackTransportMode& mode)
{
    switch (mode.family()) {
    case PlaybackTransportFamily::primaryClock:
        // The rate is dereferenced unchecked, so a mode in either clock family must carry one.
        return primaryClock(*mode.rate());
    case PlaybackTransportFamily::logicalClock:
        return logicalClock(*mode.rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    return pausedAnchor();
}

std::string PlaybackTransitionEndpoint::description() const
{
    if (const auto* primary = as<PrimaryClock>()) {
        return "primaryClock@" + DecimalText::shortest(primary->rate);
    }
    if (const auto* logical = as<LogicalClock>()) {
        return "logicalClock@" + DecimalText::shortest(logical->rate);
    }
    if (as<PausedAnchor>()) {
        return "pausedAnchor";
    }
    if (as<Provisional>()) {
        return "provisional";
    }
    // Only CurrentTransport is left, since the four other alternatives returned above.
    return "currentTransport";
}

} // namespace orvan
