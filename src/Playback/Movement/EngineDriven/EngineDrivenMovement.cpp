/*
 * Tracks which engine pipeline is playing, how far it is known to have moved, and whether a new
 * start may carry on from it. Each pipeline gets a number, and confirmed progress and a preserved
 * pause carry that number so they can be matched against the current one. A start is begun and
 * established, then fed publications or positions until it yields a confirmation, which the caller
 * hands to acceptConfirmation to start progress and the playhead. Dropping the current number
 * makes later confirmations, leases and progress updates do nothing until a new pipeline is
 * numbered.
 */
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"

#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

// Beyond this a running position counts as progress.
constexpr double progressEpsilon = 1e-9;

// Rates closer than this are the same rate.
constexpr double rateTolerance = 1e-6;

std::shared_ptr<MPVPlaybackCommanding> commandsOrOwn(std::shared_ptr<MPVPlaybackCommanding> commands)
{
    if (commands) {
        return commands;
    }
    return MPVPlaybackCommandWorker::create();
}

} // namespace

EngineDrivenMovement::EngineDrivenMovement(std::shared_ptr<MPVPlaybackCommanding> commands)
    : restorer_(commandsOrOwn(std::move(commands)))
{
}

// Progress is cleared because it was measured on the previous lineage. The preserved pipeline is
// left to the caller: beginFreshPipeline drops it, while preserveLoadedPipeline replaces it.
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
    // Evidence from a command other than a media load gives a null pointer here and is refused.
    // Every condition is tested before the first change, so a refusal leaves the current lineage
    // and its progress intact.
    const auto* load = std::get_if<MPVDecoderFrameEvidence::MediaLoad>(&evidence.command);
    if (!evidence.paused || !load || !evidence.settledEnginePosition || !evidence.ticket.isCurrent()) {
        return false;
    }
    // This has to come first, since the preserved record below copies the lineage number it
    // assigns.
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
    // Both lineage numbers must be present as well as equal, because two empty optionals would
    // compare equal. With lineage 4 running, a pause reported on 3 drops the preserved pipeline;
    // one reported on 4 keeps it under number 4, with no new lineage taken.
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

// The lineage counter is left alone, so after lineage 3 is dropped the next pipeline becomes 4 and
// old records marked 3 cannot match it. A pending start and the last confirmation also survive;
// reset() clears those too.
void EngineDrivenMovement::invalidatePipeline()
{
    pipelineLineageID_.reset();
    decoderConfiguration_.reset();
    confirmedProgress_.reset();
    preservedPipeline_.reset();
    presentationClock_.reset();
}

void EngineDrivenMovement::reset()
{
    startup_.cancel();
    confirmation_.reset();
    invalidatePipeline();
}

// Lineage and configuration come from the current pipeline, while direction and rate are the
// caller's and are not compared with confirmed progress.
std::optional<EngineDrivenContinuationLease> EngineDrivenMovement::continuationLease(
    const MediaSessionID& mediaSessionID, PlaybackDirection direction, double rate) const
{
    if (!pipelineLineageID_ || !decoderConfiguration_) {
        return std::nullopt;
    }
    return EngineDrivenContinuationLease { mediaSessionID, *pipelineLineageID_, *decoderConfiguration_, direction, rate };
}

EngineDrivenPipelineSource EngineDrivenMovement::startupSource(const InternalPlaybackState& currentState,
    const PlaybackTransportState& transport, std::optional<std::uint64_t> authoritativeLineageID,
    bool pausePresentationIsHeld) const
{
    // Continuing playback is tested before the held pause. A handoff out of a pause that already
    // plays on the preserved pipeline therefore counts as continuous, even while the pause picture
    // is still held.
    if (currentState.as<EngineDrivenPlaybackSession>()
        || continuesThroughHandoff(currentState, transport, authoritativeLineageID)) {
        return EngineDrivenPipelineSource::continuousPrimaryPipeline;
    }
    return pausePresentationIsHeld ? EngineDrivenPipelineSource::preservedPausedPipeline
                                   : EngineDrivenPipelineSource::other;
}

// A handoff toward engine-driven play continues the running pipeline when
// it comes from engine-driven play on the lineage whose progress was
// confirmed, or from a pause whose preserved pipeline this very start plays on.
bool EngineDrivenMovement::continuesThroughHandoff(const InternalPlaybackState& currentState,
    const PlaybackTransportState& transport, std::optional<std::uint64_t> authoritativeLineageID) const
{
    const auto* transition = currentState.as<PlaybackTransition>();
    const auto* handoff = transport.handoff();
    if (!transition || !transition->operation.as<PlaybackTransitionOperation::TransportHandoff>() || !handoff) {
        return false;
    }
    // The internal state and the transport arrive as separate arguments, so the transition's
    // identity is matched with the handoff's generation to prove both describe the same operation.
    if (handoff->token().generation().rawValue() != transition->identity
        || handoff->destination().family() != PlaybackTransportFamily::primaryClock) {
        return false;
    }
    // Once pipelineLineageID_ is known to be set, an empty authoritative lineage compares unequal
    // and fails too. Progress that recordSettledPosition moved to another lineage is refused by
    // the same test.
    if (!pipelineLineageID_ || !confirmedProgress_ || confirmedProgress_->lineageID != *pipelineLineageID_
        || authoritativeLineageID != pipelineLineageID_) {
        return false;
    }
    switch (handoff->source().family()) {
    case PlaybackTransportFamily::primaryClock:
        return true;
    case PlaybackTransportFamily::paused:
        return startup_.activeToken() == handoff->token()
            && startup_.establishment() == Establishment::preservedPipeline;
    case PlaybackTransportFamily::logicalClock:
        return false;
    }
    return false;
}

EngineDrivenPipelineCompatibility EngineDrivenMovement::pipelineCompatibility(
    const EngineDrivenStartupSnapshot& snapshot, double requestedRate) const
{
    // This only gathers facts and decides nothing. With no preserved pipeline both anchor flags
    // read false, so the absence of known divergence means something only when preservedLineageID
    // is set. The requested direction is fixed to forward.
    const bool preservedSource = snapshot.source == EngineDrivenPipelineSource::preservedPausedPipeline;
    return EngineDrivenPipelineCompatibility {
        .source = snapshot.source,
        .currentLineageID = pipelineLineageID_,
        .preservedLineageID = preservedPipeline_ ? std::optional(preservedPipeline_->lineageID) : std::nullopt,
        .authoritativeLineageID = snapshot.authoritativeLineageID,
        .preservedAnchorWasObservedWhilePaused = preservedPipeline_ && preservedPipeline_->anchorWasObservedWhilePaused,
        .hasKnownDivergenceFromPausedAnchor = preservedPipeline_ && preservedPipeline_->hasKnownDivergence,
        .currentDirection = snapshot.currentDirection,
        .currentRate = snapshot.currentRate,
        .requestedDirection = PlaybackDirection::forward,
        .requestedRate = requestedRate,
        .currentRegime = snapshot.currentRegime,
        .decoderConfigurationIsCompatible = snapshot.decoderConfiguration == decoderConfiguration_,
        .hasPendingSeekOrRestartWork = snapshot.hasPendingPositionOrRestartWork,
        .presentationState
        = preservedSource ? EngineDrivenPresentationState::pauseHold : EngineDrivenPresentationState::unheld,
    };
}

TransportOperationToken EngineDrivenMovement::beginStartup(const TransportOperationToken& token,
    PlaybackDirection direction, double rate, Establishment establishment)
{
    return startup_.begin(token, direction, rate, establishment);
}

void EngineDrivenMovement::establishStartup(const TransportOperationToken& token, double anchor,
    std::optional<std::uint64_t> publicationBaseline)
{
    startup_.establish(token, anchor, publicationBaseline);
}

void EngineDrivenMovement::updateStartupRate(double rate, const TransportOperationToken& token)
{
    startup_.updateRate(rate, token);
}

// A returned confirmation is passed on without being stored. The movement counts as confirmed only
// after the caller gives it to acceptConfirmation, and the same holds for observeStartupPosition.
std::optional<EngineDrivenMovementConfirmation> EngineDrivenMovement::observeStartupPublication(
    std::uint64_t serial, const TransportOperationToken& token, std::optional<double> position, double at)
{
    return startup_.observePublication(serial, token, position, at);
}

std::optional<EngineDrivenMovementConfirmation> EngineDrivenMovement::observeStartupPosition(double position,
    const TransportOperationToken& token, bool requiresPublication, double at)
{
    return startup_.observePosition(position, token, requiresPublication, at);
}

std::optional<PlaybackTransitionOwnership> EngineDrivenMovement::startupTransitionOwnership(
    const std::function<PlaybackTransitionDestination()>& desiredDestination,
    std::function<std::optional<PlaybackTransitionResources>()> resources,
    std::function<void()> recoverLatestTransport) const
{
    const auto token = startup_.activeToken();
    if (!token || !desiredDestination) {
        return std::nullopt;
    }
    const std::uint64_t identity = token->generation().rawValue();
    // The destination is asked for once and used for both the transition and its lifecycle, so the
    // two cannot disagree if the desired destination changes between calls.
    const PlaybackTransitionDestination destination = desiredDestination();
    // An anchor marks the start as established, which moves the reported phase from engine
    // preparation to waiting for destination evidence.
    const bool established = startup_.anchorPosition().has_value();
    return PlaybackTransitionOwnership {
        .transition = PlaybackTransition {
            .identity = identity,
            .operation = PlaybackTransitionOperation::transportHandoff(),
            .destination = destination,
        },
        .lifecycle = PlaybackTransitionObservation {
            .identity = identity,
            .source = PlaybackTransitionEndpoint::currentTransport(),
            .destination = destination.endpoint(),
            .owner = PlaybackTransitionOwner::transport,
            .phase = established ? PlaybackTransitionPhase::destinationEvidence(false) : PlaybackTransitionPhase::enginePreparation(),
            .producersRemainCapable = [resources = std::move(resources)] {
                // Resources are queried each time the check runs, not when the ownership is built.
                // A missing callback or an empty answer counts as no longer capable.
                const auto current = resources ? resources() : std::nullopt;
                return current && current->hasEngine;
            },
            .recover = std::move(recoverLatestTransport),
        },
    };
}

void EngineDrivenMovement::acceptConfirmation(const EngineDrivenMovementConfirmation& confirmation, double rate,
    std::optional<double> observedRate, std::optional<double> framesPerSecond, double targetLag)
{
    if (!pipelineLineageID_) {
        return;
    }
    confirmation_ = confirmation;
    // Progress is tied to the lineage current at this moment and starts at the confirmed engine
    // position; later running positions are measured from there.
    confirmedProgress_ = EngineDrivenConfirmedProgress {
        .lineageID = *pipelineLineageID_,
        .movementGeneration = confirmation.generation(),
        .direction = confirmation.direction,
        .rate = rate,
        .position = confirmation.enginePosition,
    };
    // The engine's own speed starts the playhead only when it already is the
    // rate asked for; otherwise the display waits for the first sample.
    const bool rateIsConfirmed = observedRate && std::fabs(*observedRate - rate) < rateTolerance;
    // For a requested rate of 1.5, an observed 1.5000005 differs by 5e-7 and counts as confirmed,
    // while 1.49 or a missing reading does not. The observed rate is handed over in either case.
    presentationClock_.confirm(confirmation.enginePosition, confirmation.confirmedAt, rateIsConfirmed, observedRate,
        framesPerSecond, targetLag);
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
    // The sign of the step is judged by direction. Going forward from 10.0, a reading of 10.04 is
    // taken and 9.98 is ignored; going backward from 10.0, 9.96 is taken and 10.02 is ignored. A
    // late or jittering reading therefore cannot pull progress back.
    const double step = position - confirmedProgress_->position;
    const bool forward = confirmedProgress_->direction == PlaybackDirection::forward;
    if (forward ? step > progressEpsilon : step < -progressEpsilon) {
        confirmedProgress_->position = position;
    }
}

void EngineDrivenMovement::recordSettledPosition(double position, std::optional<std::uint64_t> lineageID)
{
    if (!lineageID || !confirmedProgress_) {
        return;
    }
    // Unlike a running position, a settled one replaces progress even when it lies behind it. If
    // its lineage is not the current one, observeRunningPosition and continuesThroughHandoff
    // disregard this progress from then on.
    confirmedProgress_->lineageID = *lineageID;
    confirmedProgress_->position = position;
}

// Confirmed progress and the lineage stay in place, so a handoff can still be recognised as
// continuing the same pipeline after the confirmation and playhead are cleared.
void EngineDrivenMovement::resetMovementEvidence()
{
    confirmation_.reset();
    presentationClock_.reset();
}

} // namespace orvan
