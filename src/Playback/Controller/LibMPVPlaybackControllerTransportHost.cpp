/*
 * Carries transport decisions to the engine through writes of the pause flag, speed and
 * play-direction, and through calls on the movement, pause and position components. A handoff
 * begins in one of three methods, one for each destination family. For the primary clock a
 * snapshot is taken first, and the start-up then reports back through the engineStartup methods
 * until a confirmation commits the position and completes the destination. Tokens tie these
 * reports and the cancellations to their handoff. If a settlement or start-up stalls, the last
 * method recovers the handoff or brings the engine to rest at the current anchor.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"

#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"
#include "Shared/DecimalText.hpp"

// The controller carries out what the transport session decides and what
// the engine-driven start-up needs: which components are stopped, cleared,
// cancelled or started for each change of the transport, and which engine
// properties are written for it.
namespace orvan {

namespace {

// Backward movement is a direction of its own; standing still counts as forward.
bool movesBackward(double rate)
{
    return rate < 0;
}

} // namespace

// MARK: - Transport-session host

void LibMPVPlaybackController::transportSynchronize(const PlaybackTransportMode& mode)
{
    if (mode.family() == PlaybackTransportFamily::paused) {
        // A pause is written before the stability test below, so it reaches the engine even while
        // a handoff is in flight.
        engine_->setFlag("pause", true);
        return;
    }
    // A handoff in flight owns the engine until it completes.
    if (!mediaSession().transport().state().isStable()) {
        return;
    }
    cancelObsoletePauseSettlementForMovingTransport();
    if (mode.family() == PlaybackTransportFamily::logicalClock) {
        // Dereferencing the rate here and below relies on a moving mode carrying one; the paused
        // family has already returned.
        updateAppDrivenMovementParameters(*mode.rate());
        return;
    }
    // Direction and speed are sent before the pause flag is cleared, so that the engine does not
    // start moving with the values of an earlier mode.
    engine_->writeProperty("play-direction", "forward");
    engine_->writeRate("speed", *mode.rate());
    engine_->setFlag("pause", false);
}

void LibMPVPlaybackController::transportUpdateEngineRate(double rate)
{
    // Changes the speed of a movement that is already confirmed, so no handoff is begun and the
    // pause flag and direction stay as they are.
    engineDrivenMovement().updateConfirmedRate(rate);
    engine_->writeRate("speed", rate);
}

void LibMPVPlaybackController::transportUpdateAppRate(double rate)
{
    updateAppDrivenMovementParameters(rate);
}

void LibMPVPlaybackController::transportUpdatePendingDestination(const PlaybackHandoff& handoff)
{
    // Changes the rate of a handoff that has not completed. The start-up receives the token along
    // with the rate, which ties the new rate to this handoff and not to another start-up.
    const auto& destination = handoff.destination();
    switch (destination.family()) {
    case PlaybackTransportFamily::primaryClock:
        engineDrivenMovement().updateStartupRate(*destination.rate(), handoff.token());
        engine_->writeRate("speed", *destination.rate());
        return;
    case PlaybackTransportFamily::logicalClock:
        updateAppDrivenMovementParameters(*destination.rate());
        return;
    case PlaybackTransportFamily::paused:
        return;
    }
}

void LibMPVPlaybackController::transportBeginPausedDestination(const PlaybackHandoff& handoff)
{
    // The anchor's position and pipeline lineage are committed together, before the settlement
    // begins, so the pause starts from a position whose origin is known.
    core_->commitPosition(handoff.anchor().position, handoff.anchor().pipelineLineageID);
    stablePauseTransition_->beginTransportHandoff(handoff, *movementCommands(), mediaSession().transport());
}

void LibMPVPlaybackController::transportBeginEngineDestination(const PlaybackHandoff& handoff)
{
    if (handoff.destination().family() != PlaybackTransportFamily::primaryClock) {
        return;
    }
    // Both are judged before anything below changes what they read.
    const auto snapshot = engineStartupSnapshot();
    const bool fromLoadedBeginning = startsAtLoadedBeginning(handoff);

    // The snapshot counts active app-driven movement as pending work, and the loaded-beginning
    // test reads the pending anchor. These two calls end that movement and that settlement, so
    // they must stay below both readings and above the start-up.
    dropPauseSettlement();
    stopAppDrivenMovement();
    engineStartup().beginHandoff(handoff, snapshot, fromLoadedBeginning);
}

// A file loaded to play starts from its first frame without a seek: the
// engine stands there already, and only the load's own settlement waits.
bool LibMPVPlaybackController::startsAtLoadedBeginning(const PlaybackHandoff& handoff) const
{
    // The comparison with zero is exact: a paused source anchored at 0 goes on to the next tests,
    // while one anchored at 0.04 needs the ordinary start.
    if (handoff.source().family() != PlaybackTransportFamily::paused || handoff.anchor().position != 0) {
        return false;
    }
    // The load must still be pending with its file loaded and playback requested. A decoder
    // recovery or an awaited first activated frame rules the shortcut out.
    if (!mediaLoad().pendingURL() || !mediaLoad().fileIsLoaded() || mediaLoad().requestedPaused()
        || mediaLoad().isRecoveringDecoder() || framePublicationRouter_->awaitsFirstActivatedFrame()) {
        return false;
    }
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // A missing proposed position does not count as zero; the load must have proposed 0 itself.
    return pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad && pending->proposedPosition
        && *pending->proposedPosition == 0;
}

void LibMPVPlaybackController::transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio)
{
    // Whatever else could still drive the engine or put up previews is ended first: the
    // settlement, an engine start-up, older movement commands, frame stepping and the pipeline.
    // Only then does the app-driven session begin.
    dropPauseSettlement();
    engineDrivenMovement().cancelStartup();
    movementCommands()->invalidate(handoff.token().generation().rawValue());
    stablePauseTransition_->takeGoalDirectedPresentationOwnership();
    frameStepping_->cancel();
    dropEnginePipeline();
    dropAppDrivenPreviews();

    // The callback holds the controller weakly and answers false once it is gone. Otherwise it
    // cancels the hardware decoding restoration before it answers whether the media has video.
    AppDrivenTransportStartup::begin(handoff, allowsAudio, core_->state().duration, appDrivenMovement_, *movementCommands(),
        mediaSession().transport().shared_from_this(), [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self) {
                return false;
            }
            self->cancelHardwareDecodingRestoration();
            return self->core_->state().hasVideo();
        });
}

void LibMPVPlaybackController::transportCancelEffects(const TransportOperationToken& token)
{
    // Only a pause that replaces this handoff from the engine's own progress
    // shows the newest frame the engine has reached.
    const auto transport = mediaSession().transport().state();
    const auto* replacement = transport.handoff();
    // The transport may already hold another handoff when the old one is cancelled. If A is
    // cancelled and the current handoff B leads to a pause anchored in engine progress, the latest
    // frame is shown; if the current handoff is still A, or B leads to a moving mode, it is not.
    const bool showLatest = replacement && replacement->token() != token
        && replacement->destination().family() == PlaybackTransportFamily::paused
        && replacement->anchor().origin == PlaybackTransportAnchor::Origin::engineProgress;

    auto& movement = engineDrivenMovement();
    movement.restorer().cancel();
    // A start-up that already belongs to a newer handoff has another token and keeps running,
    // whereas the restorer above is cancelled for any token.
    if (movement.startup().activeToken() == token) {
        movement.cancelStartup();
    }
    appDrivenMovement().cancelSession(token);
    auto& stablePause = *stablePauseTransition_;
    // The settlement is dropped only if this handoff set it up. The invalidation names the two
    // pause reasons, and a media load's anchor is not among them.
    if (stablePause.pendingTransportToken() == token) {
        stablePause.cancelOrdinarySettlement(true);
        stablePause.setPendingTransportToken(std::nullopt);
        stablePause.invalidateAnchor({ StablePlaybackAnchorSettlementReason::ordinaryPause,
                                         StablePlaybackAnchorSettlementReason::logicalPause },
            std::nullopt);
    }
    movementCommands()->invalidate(token.generation().rawValue());
    // The hold is released in the name of this token's transition, so a hold under a different
    // owner is not the one being given up.
    renderView_.releaseFramePresentation(FramePresentationHoldOwner::engineDrivenTransition(token), showLatest);
}

// Whatever the transport settled on, the engine is brought to rest at the
// anchor by a paused scrub, which proves the frame it lands on.
void LibMPVPlaybackController::transportReconcileRecoveredMode(const PlaybackTransportMode&,
    const PlaybackTransportAnchor& anchor)
{
    auto& operations = positionOperations();
    // The session has to be open before it receives a target, and it is finished at the same
    // anchor. The position operations thus see one complete scrub with a single exact target.
    operations.beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    appDrivenMovement().cancelPreviews();
    engine_->setFlag("pause", true);
    operations.replaceInteractiveTarget(anchor.position, true, std::nullopt,
        ApproximateSeekPolicy::exactWithoutIntermediaryFrames());
    operations.finishInteractiveInput(anchor.position,
        ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
}

bool LibMPVPlaybackController::transportAppDestinationIsActive() const
{
    // Reads the pointer itself, so the answer is simply false while no app-driven movement exists.
    return appDrivenMovement_ && appDrivenMovement_->isActive();
}

void LibMPVPlaybackController::updateAppDrivenMovementParameters(double rate)
{
    auto& movement = appDrivenMovement();
    // An inactive movement yields no clock and is treated like a change of direction. Going from 1
    // to 2 keeps the preview generation, while going from 1 to -1 advances it, and this happens
    // before the new rate is applied.
    const auto clock = movement.isActive() ? movement.clock() : std::nullopt;
    // Frames asked for in the old direction would only be dropped.
    if (!clock || movesBackward(clock->rate) != movesBackward(rate)) {
        mediaSession().previewGenerations().advance();
    }
    cancelHardwareDecodingRestoration();
    movement.updateRate(rate);
}

// MARK: - Engine-startup host

MainViewPresentation* LibMPVPlaybackController::engineStartupRenderView()
{
    return mainPresentation_.get();
}

TransportOperationToken LibMPVPlaybackController::engineStartupTakeToken()
{
    return mediaSession().transport().takeOperationToken();
}

bool LibMPVPlaybackController::engineStartupHasStableTransport() const
{
    // Stability is judged from the projected playback state, which must be an engine-driven
    // session, and not from the transport's own state.
    return lazily().positionProjection(std::nullopt).state.as<EngineDrivenPlaybackSession>() != nullptr;
}

std::optional<std::string> LibMPVPlaybackController::engineStartupDecoderConfiguration() const
{
    return engine_->decoderConfiguration();
}

bool LibMPVPlaybackController::engineStartupCanHoldCurrentFrame() const
{
    // Holding needs a picture that is really there: the media has video, the view draws from this
    // engine's render context, and its pipeline has drawn a frame.
    return core_->state().hasVideo() && renderView_.activeRenderContext() == engine_->renderContext()
        && renderView_.framePipeline() && renderView_.hasDrawnFrame();
}

MPVPlaybackCommanding& LibMPVPlaybackController::engineStartupCommands()
{
    return *movementCommands();
}

// The lease's own rate is not compared: a pause keeps its pipeline for
// whatever forward rate playback resumes at.
bool LibMPVPlaybackController::engineStartupConsumeContinuation(double rate,
    const std::optional<std::string>& decoderConfiguration)
{
    // A lease taken at rate 1 is accepted for a start at 1 but not at 1.5. An unknown lineage or
    // decoder configuration matches no lease, so the start-up is then told that there is nothing
    // to continue.
    const auto& mediaSessionID = mediaSession().id();
    const auto& lineage = engineDrivenMovement().pipelineLineageID();
    return stablePauseTransition_
        ->consumeContinuation([&](const EngineDrivenContinuationLease& lease) {
            // Also only at the rate it was paused at: the engine's output
            // buffered at another speed would carry the picture ahead of the
            // pause when it plays on.
            return lease.mediaSessionID == mediaSessionID && lineage && *lineage == lease.pipelineLineageID
                && decoderConfiguration && *decoderConfiguration == lease.decoderConfiguration
                && lease.direction == PlaybackDirection::forward && rate > 0 && lease.rate == rate;
        })
        .has_value();
}

void LibMPVPlaybackController::engineStartupInvalidatePipeline()
{
    dropEnginePipeline();
}

void LibMPVPlaybackController::engineStartupSetDirectionForward()
{
    engine_->writeProperty("play-direction", "forward");
}

void LibMPVPlaybackController::engineStartupSetSpeed(double rate)
{
    engine_->writeRate("speed", rate);
}

void LibMPVPlaybackController::engineStartupPreparationBegan(const TransportOperationToken& token)
{
    mediaSession().transport().preparationBegan(token);
}

void LibMPVPlaybackController::engineStartupPreparationFailed(const TransportOperationToken& token)
{
    // A failed preparation is handed to the transport's recovery under the same token, so the
    // transport decides what playback settles on.
    mediaSession().transport().recover(token);
}

void LibMPVPlaybackController::engineStartupAwaitingEvidence(const TransportOperationToken& token)
{
    mediaSession().transport().awaitingDestinationEvidence(token);
}

std::optional<double> LibMPVPlaybackController::engineStartupLatestTransportRate() const
{
    if (!mediaSession_) {
        return std::nullopt;
    }
    // Reads the target while a handoff is under way, so a rate changed during start-up is already
    // seen here. Any family other than the primary clock gives no rate.
    const auto mode = mediaSession_->transport().stableOrTargetMode();
    return mode.family() == PlaybackTransportFamily::primaryClock ? mode.rate() : std::nullopt;
}

void LibMPVPlaybackController::engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation)
{
    // A position operation owns the engine; its settlement decides.
    if (positionOperations_ && positionOperations_->hasActiveOperation()) {
        return;
    }
    auto& movement = engineDrivenMovement();
    const auto lineage = movement.pipelineLineageID();
    // Without a lineage the confirmed position cannot be tied to a pipeline, so neither the
    // position nor the transport is advanced.
    if (!lineage) {
        return;
    }
    // The latest requested rate wins: if the start-up confirms 1 while the transport now wants
    // 1.5, the movement is accepted at 1.5.
    const double rate = engineStartupLatestTransportRate().value_or(confirmation.rate);
    core_->commitPosition(confirmation.enginePosition, lineage);
    movement.acceptConfirmation(confirmation, rate, lastObservedMPVSpeed_, core_->state().framesPerSecond,
        playheadTargetLag_ ? playheadTargetLag_() : 1);
    if (onEngineDrivenMovementConfirmed) {
        onEngineDrivenMovementConfirmed(confirmation);
    }
    // The transport completes only after the position is committed and the movement has accepted
    // the confirmation, so whatever follows completion finds both up to date.
    mediaSession().transport().completeDestination(confirmation.token);
    scheduleHardwareDecodingRestoration();
}

// MARK: - The start-up snapshot

EngineDrivenStartupSnapshot LibMPVPlaybackController::engineStartupSnapshot()
{
    const auto current = internalPlaybackState();
    auto& movement = engineDrivenMovement();
    const auto source = movement.startupSource(current, mediaSession().transport().state(),
        core_->authoritativePositionLineageID(), stablePauseTransition_->presentationIsHeld());

    auto direction = PlaybackDirection::forward;
    double rate = core_->state().speed;
    // Any answer other than "backward" leaves the direction forward.
    if (engine_->readString(engine_->dialect().propertyName("play-direction")) == "backward") {
        direction = PlaybackDirection::backward;
    }
    // mpv reports errors as negative codes, which become an empty result here. With a recorded
    // speed of 1, an engine answer of 1.5 is used, and a failed reading leaves 1.
    const auto speed = engine_->readNow<double>([name = engine_->dialect().propertyName("speed")](MPVClientAPI& api, mpv_handle* handle) {
        double value = 0;
        return api.getPropertyDouble(handle, name, &value) >= 0 ? std::optional(value) : std::nullopt;
    });
    if (speed) {
        rate = *speed;
    }

    // Only a start that continues nothing takes its regime from where playback is now.
    auto regime = PlaybackMovementRegime::primaryClock;
    // With no source to continue, app-driven playback gives the logical clock and any other state
    // except engine-driven playback gives the goal-directed regime.
    if (source == EngineDrivenPipelineSource::other && !current.as<EngineDrivenPlaybackSession>()) {
        regime = current.as<AppDrivenPlaybackSession>() ? PlaybackMovementRegime::logicalClock
                                                        : PlaybackMovementRegime::goalDirected;
    }
    // The ordinary-playback restorer never keeps a restoration pending: its
    // caller proves the restoring command itself.
    const bool pendingWork = (positionOperations_ && positionOperations_->hasActiveOperation())
        || (appDrivenMovement_ && appDrivenMovement_->isActive()) || neighbouringFrameProvider().hasActiveRequest();
    return {
        .source = source,
        .authoritativeLineageID = core_->authoritativePositionLineageID(),
        .currentDirection = direction,
        .currentRate = rate,
        .currentRegime = regime,
        .decoderConfiguration = engineStartupDecoderConfiguration(),
        .hasPendingPositionOrRestartWork = pendingWork,
        .canHoldCurrentFrame = engineStartupCanHoldCurrentFrame(),
    };
}

// MARK: - Recovery of a stalled settlement or start-up

void LibMPVPlaybackController::recoverStableAnchorOrLatestTransport()
{
    auto& stablePause = *stablePauseTransition_;
    // Without a loaded file there is no position to return to, so only the settlement is dropped.
    if (!mediaLoad().pendingURL() || !mediaLoad().fileIsLoaded()) {
        stablePause.invalidateAnchor();
        stablePause.cancelOrdinarySettlement(true);
        return;
    }
    // Taken before the transport is asked to recover, because recovery may change the state from
    // which the anchor is derived.
    const auto anchor = currentTransportAnchor();
    auto& transport = mediaSession().transport();
    // A handoff in flight is recovered by the transport itself, and a second seek from here would
    // compete with it.
    if (transport.recoverActiveHandoff()) {
        return;
    }
    const auto mode = transport.stableOrTargetMode();
    if (mode.family() == PlaybackTransportFamily::paused) {
        stablePause.cancelOrdinarySettlement(true);
        engine_->setFlag("pause", true);
        positionOperations().seek(anchor.position, true);
        return;
    }
    // A moving mode drops its settlement first, then comes to rest through the same paused scrub
    // as a recovered handoff.
    stablePause.invalidateAnchor();
    stablePause.cancelOrdinarySettlement(true);
    transportReconcileRecoveredMode(mode, anchor);
}

} // namespace orvan
