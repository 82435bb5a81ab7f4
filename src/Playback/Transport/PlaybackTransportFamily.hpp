#pragma once

#include <array>

namespace orvan {

// The three ways the playhead can move, without their rates.
enum class PlaybackTransportFamily {
    paused,
    primaryClock,
    logicalClock,
};

inline constexpr std::array<PlaybackTransportFamily, 3> allPlaybackTransportFamilies {
    PlaybackTransportFamily::paused,
    PlaybackTransportFamily::primaryClock,
    PlaybackTransportFamily::logicalClock,
};

} // namespace orvan
