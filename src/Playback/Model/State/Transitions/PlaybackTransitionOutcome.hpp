#pragma once

namespace orvan {

// How a playback transition ended.
enum class PlaybackTransitionOutcome {
    handedOffToTracking,
    // A new stable anchor is established.
    completed,
    // Superseded by other work.
    cancelled,
    failed,
};

} // namespace orvan
