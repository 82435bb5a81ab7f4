#pragma once

namespace orvan {

// An approximate seek that settled on a keyframe instead of its exact target.
struct ApproximateSeekResolution {
    double requestedPosition = 0; // seconds
    double resolvedPosition = 0; // seconds, the accepted keyframe

    bool operator==(const ApproximateSeekResolution&) const = default;
};

} // namespace orvan
