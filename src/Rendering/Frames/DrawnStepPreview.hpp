#pragma once

#include <cstdint>

namespace orvan {

// A native-step preview from the scrub cache that is on the main surface
// now: its publication serial and the position sampled for it. Frame
// admission sees it as that serial with sampled position evidence.
struct DrawnStepPreview {
    std::uint64_t serial = 0;
    double sampledPosition = 0; // seconds

    bool operator==(const DrawnStepPreview&) const = default;
};

} // namespace orvan
