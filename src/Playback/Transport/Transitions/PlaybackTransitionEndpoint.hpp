#pragma once

#include "Playback/Transport/PlaybackTransportMode.hpp"

#include <string>
#include <variant>

namespace orvan {

// Where a playback transition comes from or goes to, as the transition
// watchdog names it.
struct PlaybackTransitionEndpoint {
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
    // Not settled yet: whatever the transition's outcome decides.
    struct Provisional {
        bool operator==(const Provisional&) const = default;
    };
    // Whatever the transport is doing when the transition ends.
    struct CurrentTransport {
        bool operator==(const CurrentTransport&) const = default;
    };

    using Value = std::variant<PrimaryClock, LogicalClock, PausedAnchor, Provisional, CurrentTransport>;

    static PlaybackTransitionEndpoint primaryClock(double rate) { return { PrimaryClock { rate } }; }
    static PlaybackTransitionEndpoint logicalClock(double rate) { return { LogicalClock { rate } }; }
    static PlaybackTransitionEndpoint pausedAnchor() { return { PausedAnchor {} }; }
    static PlaybackTransitionEndpoint provisional() { return { Provisional {} }; }
    static PlaybackTransitionEndpoint currentTransport() { return { CurrentTransport {} }; }
    // The same clock at the same rate, or the paused anchor.
    static PlaybackTransitionEndpoint from(const PlaybackTransportMode& mode);

    // "primaryClock@1.0", "logicalClock@-2.5", "pausedAnchor", "provisional",
    // "currentTransport": the rate in its shortest exact decimal form, always
    // with a fraction, so traces can be compared as text.
    std::string description() const;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackTransitionEndpoint&) const = default;

    Value value;
};

} // namespace orvan
