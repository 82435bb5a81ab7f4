#pragma once

#include <cmath>

namespace orvan::EnginePositionStabilityPolicy {

// Engine positions this close (seconds, inclusive) are the same position:
// two successive paused polls within it make a stable pause.
inline constexpr double movementTolerance = 0.001;

// False when the difference is not a number.
inline bool indicatesNoMovement(double first, double second)
{
    return std::fabs(first - second) <= movementTolerance;
}

} // namespace orvan::EnginePositionStabilityPolicy
