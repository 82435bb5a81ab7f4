#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The transition watchdog's rendering of the transition in force, as words
// for the diagnostics overlay.
struct PlaybackTransitionDiagnostics {
    std::uint64_t identity = 0;
    std::string source;
    std::string destination;
    std::string phase;
    std::string owner;
    // What must happen to leave the phase, in order.
    std::vector<std::string> waitingFor {};
    // The components that can make it happen, in order.
    std::vector<std::string> producers {};
    std::optional<std::string> supersededBy {};
    double phaseAge = 0; // seconds since the phase was first seen, never negative
    bool producersRemainCapable = false;

    bool operator==(const PlaybackTransitionDiagnostics&) const = default;
};

} // namespace orvan
