#pragma once

#include <optional>
#include <string>

namespace orvan {

struct MPVPlaybackObservation;

// The colour summary of a reading, for the colour profile diagnostics.
struct MPVVideoColorObservation {
    // Primaries and transfer as the engine names them, "primaries / gamma".
    std::optional<std::string> videoProfile {};
    std::optional<bool> iccModeActive {};

    MPVVideoColorObservation() = default;
    explicit MPVVideoColorObservation(const MPVPlaybackObservation* observation);

    bool operator==(const MPVVideoColorObservation&) const = default;
};

} // namespace orvan
