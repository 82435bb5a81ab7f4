#pragma once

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
    struct PausedAnchor {
        bool operator==(const PausedAnchor&) const = default;
    };

    using Value = std::variant<PrimaryClock, LogicalClock, PausedAnchor>;

    static DiagnosticsInternalPlaybackState primaryClock(double rate) { return { PrimaryClock { rate } }; }
    static DiagnosticsInternalPlaybackState logicalClock(double rate) { return { LogicalClock { rate } }; }
    static DiagnosticsInternalPlaybackState pausedAnchor() { return { PausedAnchor {} }; }

    // "engineDriven @ 2×", "appDriven @ -1×", "stablePaused".
    std::string description() const;

    bool operator==(const DiagnosticsInternalPlaybackState&) const = default;

    Value value = PausedAnchor {};
};

} // namespace orvan
