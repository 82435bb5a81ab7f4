#pragma once

#include <optional>
#include <string>

namespace orvan {

struct PlaybackState;

// What a record says about the published playback state: enough to tell
// whether the playhead should be moving, how fast and which way.
struct PlaybackTraceStateSnapshot {
    bool hasMedia = false;
    bool paused = true;
    bool atEnd = false;
    // What the recording component expected; absent where it cannot know.
    std::optional<bool> expectedPlaying;
    double position = 0;
    double duration = 0;
    double speed = 1;
    // Signed seconds of media per second of wall time; 0 while nothing moves.
    double effectiveRate = 0;
    std::string direction = "forward"; // "forward" or "backward"
    std::optional<double> trackingRate;

    PlaybackTraceStateSnapshot() = default;
    explicit PlaybackTraceStateSnapshot(const PlaybackState& state,
        std::optional<bool> expectedPlaying = std::nullopt);

    bool operator==(const PlaybackTraceStateSnapshot&) const = default;
};

} // namespace orvan
