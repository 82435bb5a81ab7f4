#pragma once

#include <string>

namespace orvan {

// A diagnostic of what extended-range drawing produced: one log line per
// draw with a pixel of the drawn frame. Off unless the environment variable
// ORVAN_HDR_PROBE is "1".
struct HDRProbe {
    // Read once per process.
    static bool isEnabled();
    static bool isEnabled(const char* environmentValue);

    static std::string line(float peakNits, double headroom, int redBits, bool viewWantsExtended, bool layerWantsExtended,
        float patchRed);
};

} // namespace orvan
