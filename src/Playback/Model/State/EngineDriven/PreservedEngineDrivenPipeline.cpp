/*
 * Sorts each paused engine reading into one of two latching flags; a non-finite reading counts as
 * divergence, and both flags can end up set.
 */
#include "Playback/Model/State/EngineDriven/PreservedEngineDrivenPipeline.hpp"

#include "Playback/Model/Positioning/EnginePositionStabilityPolicy.hpp"

#include <cmath>

namespace orvan {

void PreservedEngineDrivenPipeline::observePausedEnginePosition(double position)
{
    if (std::isfinite(position) && EnginePositionStabilityPolicy::indicatesNoMovement(position, engineAnchor)) {
        anchorWasObservedWhilePaused = true;
    } else {
        hasKnownDivergence = true;
    }
}

} // namespace orvan
