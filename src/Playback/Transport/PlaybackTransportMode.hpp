#pragma once

#include "Playback/Transport/PlaybackTransportFamily.hpp"

#include <optional>

namespace orvan {

// How the playhead moves: not at all, under the engine's own clock, or under
// the program's logical clock (reverse rates and rates the engine cannot play
// itself). Rates compare as doubles, so a NaN rate never equals anything.
class PlaybackTransportMode {
public:
    static constexpr PlaybackTransportMode paused() { return { PlaybackTransportFamily::paused, 0 }; }
    static constexpr PlaybackTransportMode primaryClock(double rate)
    {
        return { PlaybackTransportFamily::primaryClock, rate };
    }
    static constexpr PlaybackTransportMode logicalClock(double rate)
    {
        return { PlaybackTransportFamily::logicalClock, rate };
    }

    // The mode that delivers movement at a rate: 0 stands still, rates up to
    // and including the maximum play under the engine's clock, everything
    // else (reverse, faster) under the logical clock. A rate that is not a
    // number or infinite cannot be played by anything and stands still too.
    static PlaybackTransportMode movement(double rate, double maximumEngineDrivenRate);

    constexpr PlaybackTransportFamily family() const { return family_; }
    // Absent when paused.
    constexpr std::optional<double> rate() const
    {
        if (family_ == PlaybackTransportFamily::paused) {
            return std::nullopt;
        }
        return rate_;
    }

    constexpr bool operator==(const PlaybackTransportMode& other) const
    {
        return family_ == other.family_ && (family_ == PlaybackTransportFamily::paused || rate_ == other.rate_);
    }

private:
    constexpr PlaybackTransportMode(PlaybackTransportFamily family, double rate)
        : family_(family)
        , rate_(rate)
    {
    }

    PlaybackTransportFamily family_;
    double rate_;
};

} // namespace orvan
