#pragma once

#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"

#include <string>
#include <variant>

namespace orvan {

// The playback's internal transport state, reduced to what the diagnostics
// overlay shows.
struct DiagnosticsInternalPlaybackState {
    struct PrimaryClock {
        double rate;
        bool operator==(const PrimaryClock&) const = default;
    };
    struct LogicalClock {
        double rate;
        bool operator==(const LogicalClock&) const = default;
    };
    struct Transitioning {
        PlaybackTransitionDestination to;
        bool operator==(const Transitioning&) const = default;
    };
    struct PausedAnchor {
        bool operator==(const PausedAnchor&) const = default;
    };

    using Value = std::variant<PrimaryClock, LogicalClock, Transitioning, PausedAnchor>;

    DiagnosticsInternalPlaybackState() = default;
    explicit DiagnosticsInternalPlaybackState(Value value)
        : value(std::move(value))
    {
    }
    // Keeps the clock and its rate, or where a transition is headed; a stable
    // pause loses its anchor.
    explicit DiagnosticsInternalPlaybackState(const InternalPlaybackState& state);

    static DiagnosticsInternalPlaybackState primaryClock(double rate)
    {
        return DiagnosticsInternalPlaybackState(PrimaryClock { rate });
    }
    static DiagnosticsInternalPlaybackState logicalClock(double rate)
    {
        return DiagnosticsInternalPlaybackState(LogicalClock { rate });
    }
    static DiagnosticsInternalPlaybackState transitioning(const PlaybackTransitionDestination& to)
    {
        return DiagnosticsInternalPlaybackState(Transitioning { to });
    }
    static DiagnosticsInternalPlaybackState pausedAnchor() { return DiagnosticsInternalPlaybackState(PausedAnchor {}); }

    // "engineDriven @ 2×", "appDriven @ -1×", "transitioning to paused
    // anchor", "stablePaused".
    std::string description() const;

    bool operator==(const DiagnosticsInternalPlaybackState&) const = default;

    Value value = PausedAnchor {};
};

} // namespace orvan
