#pragma once

#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionEndpoint.hpp"

#include <variant>

namespace orvan {

// Where a playback transition is headed.
struct PlaybackTransitionDestination {
    struct PrimaryClock {
        double rate;
        bool operator==(const PrimaryClock&) const = default;
    };
    struct LogicalClock {
        double rate; // signed
        bool operator==(const LogicalClock&) const = default;
    };
    struct PausedAnchor {
        bool operator==(const PausedAnchor&) const = default;
    };

    using Value = std::variant<PrimaryClock, LogicalClock, PausedAnchor>;

    static PlaybackTransitionDestination primaryClock(double rate) { return { PrimaryClock { rate } }; }
    static PlaybackTransitionDestination logicalClock(double rate) { return { LogicalClock { rate } }; }
    static PlaybackTransitionDestination pausedAnchor() { return { PausedAnchor {} }; }
    // The destination that reaches a transport mode: the same clock at the
    // same rate, or the paused anchor.
    static PlaybackTransitionDestination from(const PlaybackTransportMode& mode);

    // The endpoint a transition's diagnostics name for this destination.
    PlaybackTransitionEndpoint endpoint() const;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackTransitionDestination&) const = default;

    Value value;
};

} // namespace orvan
