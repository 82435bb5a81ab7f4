#pragma once

#include <cmath>
#include <string>

namespace orvan {

// An interval of media time in playing order: `end` before `start` plays
// backwards.
struct AudioPreviewRange {
    double start = 0;
    double end = 0;

    // Both ends finite and not negative, and the interval not empty.
    bool isPlayable() const
    {
        return std::isfinite(start) && std::isfinite(end) && start >= 0 && end >= 0 && end - start != 0;
    }
    bool isBackward() const { return end < start; }
    std::string mpvDirection() const { return isBackward() ? "backward" : "forward"; }
    double duration() const { return std::abs(end - start); }
    double earlier() const { return isBackward() ? end : start; }
    double later() const { return isBackward() ? start : end; }

    bool operator==(const AudioPreviewRange&) const = default;
};

} // namespace orvan
