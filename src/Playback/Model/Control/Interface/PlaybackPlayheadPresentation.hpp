#pragma once

#include "Playback/Model/PlaybackPlayheadSource.hpp"
#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

#include <optional>

namespace orvan {

// Where the controls draw the playhead at any moment, and which clock owns
// it. The playback publishes one; the control strip evaluates it at each
// draw, so the playhead moves between the engine's sparse position reports.
struct PlaybackPlayheadPresentation {
    PlaybackPlayheadSource source;
    // The engine presentation clock's state when one exists.
    std::optional<EngineDrivenPresentationClock::Snapshot> clock {};
    // The forward-pause floor: the furthest position already drawn under
    // forward pause protection. A pause must not pull the playhead back
    // over what the user has seen.
    std::optional<double> minimumPosition {};

    // The position to draw at a time (seconds on the clock snapshot's
    // monotonic clock), given the media duration and the position last
    // published in the playback state.
    double position(double time, double duration, double reportedPosition) const;

    bool operator==(const PlaybackPlayheadPresentation&) const = default;

private:
    double primaryClockPosition(double time, double rate, double duration, double reportedPosition) const;
    double settlingPausePosition(double reportedPosition) const;
};

} // namespace orvan
