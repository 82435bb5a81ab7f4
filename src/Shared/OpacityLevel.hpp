#pragma once

#include "Shared/NonNumbers.hpp"

#include <cmath>

namespace orvan::OpacityLevel {

// The 8-bit level an opacity shows as on screen, 0 to 255 (a NaN counts as
// 0): the smallest change of opacity worth a repaint.
inline int of(double opacity) { return static_cast<int>(std::lround(NonNumbers::clamped(opacity, 0, 1) * 255)); }

// Whether going from one opacity to the other shows.
inline bool changes(double from, double to) { return of(from) != of(to); }

} // namespace orvan::OpacityLevel
