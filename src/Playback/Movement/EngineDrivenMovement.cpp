/*
 * Numbers the decoder pipelines of engine-driven playback and keeps the records tied to a number
 * in step with it. Beginning a pipeline or adopting a loaded one takes the next number and clears
 * confirmed progress, while a pause makes the current one resumable only if the settled lineage
 * and the decoder configuration match. Once invalidated, the movement grants no lease and takes up
 * no running position until another number is taken.
 */
#include "Playback/Movement/EngineDrivenMovement.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

// Beyond this a running position counts as progress.
constexpr double progressEpsilon = 1e-9;

} // namespace

void EngineDrivenMovement::takeNextLineage(std::optional<std::string> decoderConfiguration)
{
    ++nextPipelineLineageID_;
    pipelineLineageID_ = nextPipelineLineageID_;
    decoderConfiguration_ = std::move(decoderConfiguration);
    confirmedProgress_.reset();
}

void EngineDrivenMovement::beginFreshPipeline(std::optional<std::string> decoderConfiguration)
{
    takeNextLineage(std::move(decoderConfiguration));
    preservedPipeline_.reset();
}

bool EngineDrivenMovement::preserveLoadedPipeline(const MPVDecoderFrameEvidence& evidence)
{
    const auto* load = std::get_if<MPVDecoderFrameEvidence::MediaLoad>(&evidence.command);
    if (!evidence.paused || !load || !evidence.settledEnginePosition || !evidence.ticket.isCurrent()) {
        return false;
    }
    // Adoption counts as a new pipeline: if the last lineage was 3, the loaded one becomes 4 and
    // progress confirmed earlier is cleared. The preserved record below must come after this, as
    // it copies the new number.
    takeNextLineage(load->configuration);
    preservedPipeline_ = PreservedEngineDrivenPipeline {
        .lineageID = *pipelineLineageID_,
        .engineAnchor = *evidence.settledEnginePosition,
        .decoderConfiguration = load->configuration,
        .anchorWasObservedWhilePaused = true,
        .hasKnownDivergence = false,
    };
    return true;
}

bool EngineDrivenMovement::preservePausedPipeline(double authoritativePosition,
    std::optional<std::uint64_t> authoritativeLineageID,
    const std::optional<MPVDecoderConfigurationObservation>& configuration)
{
    // Both lineages are tested for a value first, because two empty optionals would compare equal.
    // A refusal forgets the paused record but leaves the running lineage and configuration.
    const bool keeps = pipelineLineageID_ && authoritativeLineageID && *pipelineLineageID_ == *authoritativeLineageID
        && decoderConfiguration_ && configuration && configuration->isCurrent()
        && configuration->value == *decoderConfiguration_;
    if (!keeps) {
        preservedPipeline_.reset();
        return false;
    }
    preservedPipeline_ = PreservedEngineDrivenPipeline {
        .lineageID = *pipelineLineageID_,
        .engineAnchor = authoritativePosition,
        .decoderConfiguration = *decoderConfiguration_,
        .anchorWasObservedWhilePaused = true,
        .hasKnownDivergence = false,
    };
    return true;
}

void EngineDrivenMovement::observePausedPosition(double position)
{
    if (preservedPipeline_) {
        preservedPipeline_->observePausedEnginePosition(position);
    }
}

void EngineDrivenMovement::invalidatePipeline()
{
    // The counter is left alone: after lineage 4 is dropped the next is 5, so a record still
    // marked 4 cannot match it.
    pipelineLineageID_.reset();
    decoderConfiguration_.reset();
    confirmedProgress_.reset();
    preservedPipeline_.reset();
    presentationClock_.reset();
}

void EngineDrivenMovement::reset()
{
    // The start and its confirmation are cleared here because invalidatePipeline leaves them
    // standing.
    startup_.cancel();
    confirmation_.reset();
    invalidatePipeline();
}

std::optional<EngineDrivenContinuationLease> EngineDrivenMovement::continuationLease(
    const MediaSessionID& mediaSessionID, PlaybackDirection direction, double rate) const
{
    if (!pipelineLineageID_ || !decoderConfiguration_) {
        return std::nullopt;
    }
    return EngineDrivenContinuationLease { mediaSessionID, *pipelineLineageID_, *decoderConfiguration_, direction, rate };
}

void EngineDrivenMovement::updateConfirmedRate(double rate)
{
    if (confirmedProgress_) {
        confirmedProgress_->rate = rate;
    }
}

void EngineDrivenMovement::observeRunningPosition(double position)
{
    if (!pipelineLineageID_ || !confirmedProgress_ || confirmedProgress_->lineageID != *pipelineLineageID_) {
        return;
    }
    const double step = position - confirmedProgress_->position;
    const bool forward = confirmedProgress_->direction == PlaybackDirection::forward;
    // Progress never moves back: from 10.0 going forward, 10.04 is taken while 10.0 and 9.9 are
    // ignored; in reverse only smaller positions count. A position that is not a number fails both
    // comparisons.
    if (forward ? step > progressEpsilon : step < -progressEpsilon) {
        confirmedProgress_->position = position;
    }
}

void EngineDrivenMovement::recordSettledPosition(double position, std::optional<std::uint64_t> lineageID)
{
    if (!lineageID || !confirmedProgress_) {
        return;
    }
    // The settled lineage is taken even if it differs from the current one; observeRunningPosition
    // then ignores positions until the two agree.
    confirmedProgress_->lineageID = *lineageID;
    confirmedProgress_->position = position;
}

void EngineDrivenMovement::resetMovementEvidence()
{
    // Lineage and confirmed progress stay, so a start that reuses the pipeline keeps its identity.
    confirmation_.reset();
    presentationClock_.reset();
}

} // namespace orvan
