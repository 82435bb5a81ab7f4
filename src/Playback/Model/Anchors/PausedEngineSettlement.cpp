/*
 * Keeps the previous sample as candidate and publishes a stable position only while the newest
 * sample agrees with it.
 */
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"

#include "Playback/Model/Positioning/EnginePositionStabilityPolicy.hpp"

#include <cmath>

namespace orvan {

void PausedEngineSettlement::begin()
{
    candidatePosition_.reset();
    stablePosition_.reset();
    isPending_ = true;
}

void PausedEngineSettlement::observe(bool isPaused, std::optional<double> position)
{
    if (!isPending_) {
        return;
    }
    if (!isPaused || !position || !std::isfinite(*position)) {
        // An unusable sample breaks the run but leaves the settlement pending, so two fresh
        // agreeing samples are needed again.
        candidatePosition_.reset();
        stablePosition_.reset();
        return;
    }
    if (candidatePosition_ && EnginePositionStabilityPolicy::indicatesNoMovement(*candidatePosition_, *position)) {
        stablePosition_ = position;
    } else {
        stablePosition_.reset();
    }
    // The candidate moves on with every usable sample, so each poll is compared with the one just
    // before it.
    candidatePosition_ = position;
}

void PausedEngineSettlement::cancel()
{
    candidatePosition_.reset();
    stablePosition_.reset();
    isPending_ = false;
}

} // namespace orvan
