#include "Playback/Model/State/EngineDriven/EngineDrivenPipelineCompatibility.hpp"

#include <cmath>

namespace orvan {

namespace {

// Fails for 0, negatives, infinity and NaN alike.
bool isFinitePositive(double rate)
{
    return rate > 0 && std::isfinite(rate);
}

} // namespace

bool EngineDrivenPipelineCompatibility::mayReuse() const
{
    if (currentRegime != PlaybackMovementRegime::primaryClock) {
        return false;
    }
    if (requestedDirection != PlaybackDirection::forward || currentDirection != PlaybackDirection::forward) {
        return false;
    }
    if (!isFinitePositive(currentRate) || !isFinitePositive(requestedRate)) {
        return false;
    }
    if (!decoderConfigurationIsCompatible || hasPendingSeekOrRestartWork) {
        return false;
    }
    if (!currentLineageID || hasKnownDivergenceFromPausedAnchor) {
        return false;
    }
    switch (source) {
    case EngineDrivenPipelineSource::continuousPrimaryPipeline:
        return presentationState == EngineDrivenPresentationState::unheld;
    case EngineDrivenPipelineSource::preservedPausedPipeline:
        return mayReusePreservedPausedPipeline();
    case EngineDrivenPipelineSource::other:
        return false;
    }
    return false;
}

bool EngineDrivenPipelineCompatibility::mayReusePreservedPausedPipeline() const
{
    if (presentationState != EngineDrivenPresentationState::pauseHold) {
        return false;
    }
    // Both lineages must be present and name the current pipeline: a paused
    // position committed under no known lineage proves nothing about it.
    if (preservedLineageID != currentLineageID || authoritativeLineageID != currentLineageID) {
        return false;
    }
    return preservedAnchorWasObservedWhilePaused;
}

} // namespace orvan
