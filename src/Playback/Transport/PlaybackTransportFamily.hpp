#pragma once

#include <array>
#include <string_view>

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

// The case name, as trace records write it.
constexpr std::string_view rawValue(PlaybackTransportFamily family)
{
    switch (family) {
    case PlaybackTransportFamily::paused:
        return "paused";
    case PlaybackTransportFamily::primaryClock:
        return "primaryClock";
    case PlaybackTransportFamily::logicalClock:
        return "logicalClock";
    }
    return "paused";
}

} // namespace orvan
