#pragma once

#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"

namespace orvan {

// Where a committed scrub settled, and why it was committed.
struct CommittedScrubResult {
    CommittedScrubPurpose purpose;
    double position = 0; // seconds

    bool operator==(const CommittedScrubResult&) const = default;
};

} // namespace orvan
