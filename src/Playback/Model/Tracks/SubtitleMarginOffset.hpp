#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// The whole-number margin a subtitle offset applies: absent for an offset
// that is not finite; otherwise clamped to 0...2147483647 and rounded half
// away from zero.
std::optional<std::int64_t> appliedSubtitleMarginOffset(double offset);

} // namespace orvan
