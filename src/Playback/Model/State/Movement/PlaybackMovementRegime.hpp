#pragma once

#include "Playback/Transport/PlaybackTransportFamily.hpp"

namespace orvan {

// Who moves the playhead, and how.
enum class PlaybackMovementRegime {
    // The engine plays and its clock owns the position.
    primaryClock,
    // The program's logical clock owns the position; the engine is made to
    // show frames for it.
    logicalClock,
    // Paused, or moving one frame at a time.
    discrete,
    // Moving toward a target position, as a seek does.
    goalDirected,
};

constexpr PlaybackMovementRegime movementRegime(PlaybackTransportFamily family)
{
    switch (family) {
    case PlaybackTransportFamily::paused:
        return PlaybackMovementRegime::discrete;
    case PlaybackTransportFamily::primaryClock:
        return PlaybackMovementRegime::primaryClock;
    case PlaybackTransportFamily::logicalClock:
        return PlaybackMovementRegime::logicalClock;
    }
    return PlaybackMovementRegime::discrete;
}

} // namespace orvan
