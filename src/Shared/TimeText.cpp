#include "Shared/TimeText.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace orvan::TimeText {

namespace {

// Whole seconds, guarded before the conversion: a NaN, an infinity or a
// negative time is 0, and a time past the 64-bit range stops at its top.
std::int64_t wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0)) {
        return 0;
    }
    const double floored = std::floor(seconds);
    if (floored >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(floored);
}

std::string text(double seconds)
{
    const std::int64_t s = wholeSeconds(seconds);
    char buffer[48];
    if (s < 3600) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600,
            (s % 3600) / 60, s % 60);
    }
    return buffer;
}

} // namespace

std::string elapsed(double position)
{
    return text(position);
}

std::string total(double duration)
{
    return text(duration);
}

std::string remaining(double position, double duration)
{
    return "\u2212" + text(duration - position);
}

} // namespace orvan::TimeText
