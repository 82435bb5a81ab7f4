#pragma once

#include "Playback/MainView/Provenance/PositionEvidence.hpp"

#include <cstdint>

namespace orvan {

// A published frame as frame admission sees it: the frame pipeline's
// publication serial and what is known of its position.
struct PresentationFrame {
    std::uint64_t serial = 0;
    PositionAdmissionContracts::PositionEvidence evidence;

    double position() const { return evidence.position(); }

    bool operator==(const PresentationFrame&) const = default;
};

} // namespace orvan
