/*
 * Turns a fractional offset into a whole margin: 2.5 gives 3, -4 gives 0 and NaN gives none.
 */
#include "Playback/Model/Tracks/SubtitleMarginOffset.hpp"

#include <cmath>

namespace orvan {

std::optional<std::int64_t> appliedSubtitleMarginOffset(double offset)
{
    constexpr double largest = 2147483647.0;
    if (!std::isfinite(offset)) {
        return std::nullopt;
    }
    if (offset < 0) {
        return 0;
    }
    // Capped before the cast, because converting a double beyond the integer's range is undefined.
    if (offset > largest) {
        return static_cast<std::int64_t>(largest);
    }
    return static_cast<std::int64_t>(std::round(offset));
}

} // namespace orvan
