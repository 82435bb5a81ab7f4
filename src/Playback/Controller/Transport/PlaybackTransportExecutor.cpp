/*
 * Turns each change of the playback transport into work on the engine and on the components that
 * move, pause or show the picture. The transport session drives it through the transport methods
 * as handoffs begin, change rate, are cancelled or recover. The engine-driven start calls back
 * through the engineStartup methods, which check its conditions and report its progress to the
 * session. An operation token identifies each handoff throughout, so late work can be told from
 * current work. Beginning a moving destination first clears away the competing movement and the
 * pause settlement, after whatever depends on them has been read.
 */
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"

#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include <utility>

// Which components are stopped, cleared, cancelled or started for each
// change of the transport, and which engine properties are written for it.
namespace orvan {

namespace {

// Backward movement is a direction of its own; standing still counts as forward.
bool movesBackward(double rate)
{
    return rate < 0;
}

// The engine-driven start's writes, on this playback's engine.
class EngineSessionStartupWrites final : public EngineDrivenStartupEngine {
public:
    explicit EngineSessionStartupWrites(MPVEngineSession& engine)
        : engine_(engine)
    {
    }

    void setDirectionForward() override { engine_.writeProperty("play-direction", "forward"); }
    void setSpeed(double rate) override { engine_.writeRate("speed", rate); }
    void setPaused(bool paused) override { engine_.setFlag("pause", paused); }

private:
    // Borrowed, so the engine session has to outlive this adapter, which the executor keeps for
    // later starts.
    MPVEngineSession& engine_;
};

} // namespace

// The host must still be alive here, since the result of lock() is dereferenced without a check.
// host_ is a plain reference and does not itself extend the host's life.
PlaybackTransportExecutor::PlaybackTransportExecutor(Collaborators collaborators)
    : hostHold_(collaborators.host)
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , teardown_(collaborators.teardown)
    , projector_(collaborators.projector)
    , core_(std::move(collaborators.core))
    , engine_(collaborators.engine)
    , renderView_(collaborators.renderView)
    , presentation_(std::move(collaborators.presentation))
    , stablePause_(std::move(collaborators.stablePause))
    , frameStepping_(std::move(collaborators.frameStepping))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , neighbouringFrameProvider_(std::move(collaborators.neighbouringFrameProvider))
    , mediaLoad_(collaborators.mediaLoad)
    , tracking_(collaborators.tracking)
    , transitionLifecycle_(collaborators.clock)
{
}

PlaybackTransportExecutor::~PlaybackTransportExecutor() = default;

EngineDrivenStartup& PlaybackTransportExecutor::engineStartup()
{
    // Built on first use, not in the constructor, because weak_from_this() is still empty while
    // the constructor runs and the start would then have no host to call back. Later calls return
    // the same object with the collaborators it was first given.
    if (!engineStartup_) {
        engineStartupWrites_ = std::make_shared<EngineSessionStartupWrites>(engine_);
        engineStartup_ = std::make_shared<EngineDrivenStartup>(EngineDrivenStartup::Collaborators {
            .host = weak_from_this(),
            .core = core_,
            .movement = engineDrivenMovement_,
            .presentation = presentation_,
            .commands = components_.movementCommands(),
            .engine = engineStartupWrites_,
        });
    }
    return *engineStartup_;
}

// MARK: - Transport-session host

void PlaybackTransportExecutor::transportSynchronize(const PlaybackTransportMode& mode)
{
    // A pause is written even while a handoff is in flight. Only the moving modes below have to
    // wait for a stable transport.
    if (mode.family() == PlaybackTransportFamily::paused) {
        engine_.setFlag("pause", true);
        return;
    }
    // A handoff in flight owns the engine until it completes.
    if (!components_.mediaSession().transport().state().isStable()) {
        return;
    }
    teardown_.cancelObsoletePauseSettlementForMovingTransport();
    if (mode.family() == PlaybackTransportFamily::logicalClock) {
        // A moving mode must carry a rate: it is dereferenced unchecked here and in the engine
        // branch below.
        updateAppDrivenMovementParameters(*mode.rate());
        return;
    }
    // Direction and speed go in before the pause flag is cleared, so the engine does not start
    // moving with the values of an earlier mode.
    engine_.writeProperty("play-direction", "forward");
    engine_.writeRate("speed", *mode.rate());
    engine_.setFlag("pause", false);
}

void PlaybackTransportExecutor::transportUpdateEngineRate(double rate)
{
    // Only the rate changes here. Direction and pause flag stay as they are, unlike in
    // transportSynchronize, which writes all three.
    engineDrivenMovement_->updateConfirmedRate(rate);
    engine_.writeRate("speed", rate);
}

void PlaybackTransportExecutor::transportUpdateAppRate(double rate)
{
    updateAppDrivenMovementParameters(rate);
}

void PlaybackTransportExecutor::transportUpdatePendingDestination(const PlaybackHandoff& handoff)
{
    const auto& destination = handoff.destination();
    // Changes the rate of a handoff that has not completed yet. The engine-driven start also
    // receives the token, which ties the new rate to this handoff and not to another start. A
    // paused destination has no rate to change.
    switch (destination.family()) {
    case PlaybackTransportFamily::primaryClock:
        engineDrivenMovement_->updateStartupRate(*destination.rate(), handoff.token());
        engine_.writeRate("speed", *destination.rate());
        return;
    case PlaybackTransportFamily::logicalClock:
        updateAppDrivenMovementParameters(*destination.rate());
        return;
    case PlaybackTransportFamily::paused:
        return;
    }
}

void PlaybackTransportExecutor::transportBeginPausedDestination(const PlaybackHandoff& handoff)
{
    // The anchor's position is committed before the settlement starts, so the core already holds
    // the pause position while the engine is still being brought to rest.
    core_->commitPosition(handoff.anchor().position, handoff.anchor().pipelineLineageID);
    stablePause_->beginTransportHandoff(handoff, *components_.movementCommands(), components_.mediaSession().transport());
}

void PlaybackTransportExecutor::transportBeginEngineDestination(const PlaybackHandoff& handoff)
{
    // Destinations of the other families are ignored, leaving the running components untouched.
    if (handoff.destination().family() != PlaybackTransportFamily::primaryClock) {
        return;
    }
    // Both are judged before anything below changes what they read.
    const auto snapshot = engineStartupSnapshot();
    // Depends on the pending pause anchor, which belongs to the settlement dropped just below.
    const bool fromLoadedBeginning = startsAtLoadedBeginning(handoff);

    teardown_.dropPauseSettlement();
    // An app-driven session still active at this point has been counted as pending work in the
    // snapshot, so the start knows what it is taking over from.
    teardown_.stopAppDrivenMovement();
    engineStartup().beginHandoff(handoff, snapshot, fromLoadedBeginning);
}

// A file loaded to play starts from its first frame without a seek: the
// engine stands there already, and only the load's own settlement waits.
bool PlaybackTransportExecutor::startsAtLoadedBeginning(const PlaybackHandoff& handoff) const
{
    // The position is compared with exactly 0, so an anchor at 0.04 seconds takes the ordinary
    // start.
    if (handoff.source().family() != PlaybackTransportFamily::paused || handoff.anchor().position != 0) {
        return false;
    }
    // The load must be complete, wanted as playing, not busy recovering its decoder and not still
    // waiting for a first activated frame. Any one of these failing means the engine cannot be
    // assumed to stand ready on the first frame.
    if (!mediaLoad_.coordinator().pendingURL() || !mediaLoad_.coordinator().fileIsLoaded() || mediaLoad_.coordinator().requestedPaused()
        || mediaLoad_.coordinator().isRecoveringDecoder() || host_.awaitsFirstActivatedFrame()) {
        return false;
    }
    // The anchor must have been left by the load itself. A fresh load pending at 0 with the reason
    // mediaLoad passes, while resuming after an ordinary pause at 0 fails on the reason. A missing
    // anchor or proposed position also answers false.
    const auto& pending = stablePause_->pendingAnchor();
    return pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad && pending->proposedPosition
        && *pending->proposedPosition == 0;
}

void PlaybackTransportExecutor::transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio)
{
    // Every other source of movement or pictures is shut down before the app-driven start begins:
    // the pause settlement, an engine start, frame steps, the engine pipeline and old previews.
    // Left running, they could compete with the new movement for the engine or the view.
    teardown_.dropPauseSettlement();
    engineDrivenMovement_->cancelStartup();
    components_.movementCommands()->invalidate(handoff.token().generation().rawValue());
    stablePause_->takeGoalDirectedPresentationOwnership();
    frameStepping_->cancel();
    teardown_.dropEnginePipeline();
    teardown_.dropAppDrivenPreviews();

    AppDrivenTransportStartup::begin(handoff, allowsAudio, core_->state().duration, components_.appDrivenMovement(),
        *components_.movementCommands(), components_.mediaSession().transport().shared_from_this(), [weak = weak_from_this()] {
            // The executor is captured weakly, so a callback that runs after its destruction
            // answers false and touches nothing.
            const auto self = weak.lock();
            if (!self) {
                return false;
            }
            // The restoration is cancelled when the start asks its question, not when the handoff
            // begins. The answer is whether the current state has video at that moment.
            self->components_.hardwareDecodingRestoration().cancel();
            return self->core_->state().hasVideo();
        });
}

void PlaybackTransportExecutor::transportCancelEffects(const TransportOperationToken& token)
{
    // Only a pause that replaces this handoff from the engine's own progress
    // shows the newest frame the engine has reached.
    const auto transport = components_.mediaSession().transport().state();
    // By the time of this call the session may already hold the handoff that replaces the
    // cancelled one, recognisable by its different token. Say A was starting and B, a pause
    // anchored in engine progress, replaced it: showLatest is true. If the state still holds A, or
    // B leads to movement, it is false.
    const auto* replacement = transport.handoff();
    const bool showLatest = replacement && replacement->token() != token
        && replacement->destination().family() == PlaybackTransportFamily::paused
        && replacement->anchor().origin == PlaybackTransportAnchor::Origin::engineProgress;

    auto& movement = *engineDrivenMovement_;
    movement.restorer().cancel();
    // The start is cancelled only if it belongs to this token, so a late cancellation cannot stop
    // a newer one. The restorer above has no such check and is cancelled in every case.
    if (movement.startup().activeToken() == token) {
        movement.cancelStartup();
    }
    components_.appDrivenMovement()->cancelSession(token);
    auto& stablePause = *stablePause_;
    // The same ownership test protects a pause settlement that a newer handoff has begun. Only the
    // two pause reasons are named for invalidation; an anchor waiting for a media load is not
    // among them.
    if (stablePause.pendingTransportToken() == token) {
        stablePause.cancelOrdinarySettlement(true);
        stablePause.setPendingTransportToken(std::nullopt);
        stablePause.invalidateAnchor({ StablePlaybackAnchorSettlementReason::ordinaryPause,
                                         StablePlaybackAnchorSettlementReason::logicalPause },
            std::nullopt);
    }
    components_.movementCommands()->invalidate(token.generation().rawValue());
    // The hold is released last and by its owner's token, so it is this handoff's hold that ends.
    // showLatest was worked out at the top, before the cancellations could change the transport
    // state it is read from.
    renderView_.releaseFramePresentation(FramePresentationHoldOwner::engineDrivenTransition(token), showLatest);
}

// Whatever the transport settled on, the engine is brought to rest at the
// anchor by a paused scrub, which proves the frame it lands on.
void PlaybackTransportExecutor::transportReconcileRecoveredMode(const PlaybackTransportMode&,
    const PlaybackTransportAnchor& anchor)
{
    auto& operations = components_.positionOperations();
    // The scrub consists of a single target: the session is opened, given the anchor and finished
    // at that same position. The pause flag is written before the target, so the engine is not
    // left playing while it seeks. The mode argument is unnamed because the outcome does not
    // depend on it.
    operations.beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    components_.appDrivenMovement()->cancelPreviews();
    engine_.setFlag("pause", true);
    operations.replaceInteractiveTarget(anchor.position, true, std::nullopt,
        ApproximateSeekPolicy::exactWithoutIntermediaryFrames());
    operations.finishInteractiveInput(anchor.position,
        ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
}

bool PlaybackTransportExecutor::transportAppDestinationIsActive() const
{
    // The pointer may be null, which counts as inactive.
    const auto* movement = components_.madeAppDrivenMovement();
    return movement && movement->isActive();
}

void PlaybackTransportExecutor::updateAppDrivenMovementParameters(double rate)
{
    auto& movement = *components_.appDrivenMovement();
    // Only an active movement's clock counts. Going from 2 to 0.5 keeps the preview generation,
    // because both are forward. Going from 2 to -1 advances it, as does going from -1 to 0, since
    // 0 counts as forward. Without an active clock it advances whatever the rate.
    const auto clock = movement.isActive() ? movement.clock() : std::nullopt;
    // Frames asked for in the old direction would only be dropped.
    if (!clock || movesBackward(clock->rate) != movesBackward(rate)) {
        components_.mediaSession().previewGenerations().advance();
    }
    components_.hardwareDecodingRestoration().cancel();
    movement.updateRate(rate);
}

// MARK: - Engine-startup host

TransportOperationToken PlaybackTransportExecutor::engineStartupTakeToken()
{
    return components_.mediaSession().transport().takeOperationToken();
}

bool PlaybackTransportExecutor::engineStartupHasStableTransport() const
{
    // Judged from the projected position's state, not from the transport session's, so it is true
    // only while the projection is an engine-driven session.
    return projector_.positionProjection(std::nullopt).state.as<EngineDrivenPlaybackSession>() != nullptr;
}

std::optional<std::string> PlaybackTransportExecutor::engineStartupDecoderConfiguration() const
{
    return engine_.decoderConfiguration();
}

bool PlaybackTransportExecutor::engineStartupCanHoldCurrentFrame() const
{
    // The view must be drawing from this engine's render context. Otherwise the frame on screen
    // could belong to another engine and holding it would show the wrong picture.
    return core_->state().hasVideo() && renderView_.activeRenderContext() == engine_.renderContext()
        && renderView_.framePipeline() && renderView_.hasDrawnFrame();
}

// The lease's own rate is not compared: a pause keeps its pipeline for
// whatever forward rate playback resumes at.
bool PlaybackTransportExecutor::engineStartupConsumeContinuation(double rate,
    const std::optional<std::string>& decoderConfiguration)
{
    const auto& mediaSessionID = components_.mediaSession().id();
    const auto& lineage = engineDrivenMovement_->pipelineLineageID();
    // The lease is accepted only if media session, pipeline lineage and decoder configuration all
    // match and the rate is positive and exactly equal. A lease paused at 1.5 continues at 1.5 but
    // not at 1. An unknown lineage or decoder configuration on either of the current values
    // refuses it.
    return stablePause_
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

void PlaybackTransportExecutor::engineStartupInvalidatePipeline()
{
    teardown_.dropEnginePipeline();
}

void PlaybackTransportExecutor::engineStartupPreparationBegan(const TransportOperationToken& token)
{
    components_.mediaSession().transport().preparationBegan(token);
}

void PlaybackTransportExecutor::engineStartupPreparationFailed(const TransportOperationToken& token)
{
    // A failed preparation goes into the transport's recovery, so the handoff is not left waiting
    // for evidence that will not come.
    components_.mediaSession().transport().recover(token);
}

void PlaybackTransportExecutor::engineStartupAwaitingEvidence(const TransportOperationToken& token)
{
    components_.mediaSession().transport().awaitingDestinationEvidence(token);
}

std::optional<double> PlaybackTransportExecutor::engineStartupLatestTransportRate() const
{
    const auto* session = components_.madeMediaSession();
    if (!session) {
        return std::nullopt;
    }
    // During a handoff this is the target mode, so a speed changed while the engine is starting is
    // already visible here. A target outside the engine's own clock yields no rate.
    const auto mode = session->transport().stableOrTargetMode();
    return mode.family() == PlaybackTransportFamily::primaryClock ? mode.rate() : std::nullopt;
}

void PlaybackTransportExecutor::engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation)
{
    // A position operation owns the engine; its settlement decides.
    if (const auto* operations = components_.madePositionOperations(); operations && operations->hasActiveOperation()) {
        return;
    }
    auto& movement = *engineDrivenMovement_;
    const auto lineage = movement.pipelineLineageID();
    // Without a lineage there is no pipeline the confirmed position could be credited to, so the
    // confirmation is dropped before anything is committed.
    if (!lineage) {
        return;
    }
    // The transport's latest rate wins over the confirmed one. If the start was confirmed at 1 but
    // the target has since become 2, the movement is accepted at 2.
    const double rate = engineStartupLatestTransportRate().value_or(confirmation.rate);
    // Position and movement are recorded before the host is told and the handoff is completed, so
    // code reacting to either finds the confirmed values in place. Restoring hardware decoding is
    // scheduled only after that.
    core_->commitPosition(confirmation.enginePosition, lineage);
    movement.acceptConfirmation(confirmation, rate, components_.observationPublisher().lastObservedMPVSpeed(), core_->state().framesPerSecond,
        host_.playheadTargetLag());
    host_.engineDrivenMovementConfirmed(confirmation);
    components_.mediaSession().transport().completeDestination(confirmation.token);
    components_.hardwareDecodingRestoration().schedule();
}

// MARK: - The start-up snapshot

EngineDrivenStartupSnapshot PlaybackTransportExecutor::engineStartupSnapshot()
{
    const auto current = projector_.internalPlaybackState();
    auto& movement = *engineDrivenMovement_;
    const auto source = movement.startupSource(current, components_.mediaSession().transport().state(),
        core_->authoritativePositionLineageID(), stablePause_->presentationIsHeld());

    // Direction and speed are what the engine reports now, not what was last asked for. Any
    // direction other than "backward", including a failed read, counts as forward.
    auto direction = PlaybackDirection::forward;
    double rate = core_->state().speed;
    if (engine_.readString(engine_.dialect().propertyName("play-direction")) == "backward") {
        direction = PlaybackDirection::backward;
    }
    const auto speed = engine_.readNow<double>([name = engine_.dialect().propertyName("speed")](MPVClientAPI& api, mpv_handle* handle) {
        double value = 0;
        // The client API reports errors as negative codes. A failed read gives no value, and the
        // core's speed set above stays in use.
        return api.getPropertyDouble(handle, name, &value) >= 0 ? std::optional(value) : std::nullopt;
    });
    if (speed) {
        rate = *speed;
    }

    // Only a start that continues nothing takes its regime from where playback is now.
    auto regime = PlaybackMovementRegime::primaryClock;
    // With the source "other", an app-driven state gives logicalClock and a paused one
    // goalDirected. An engine-driven state keeps primaryClock, as does every source that continues
    // something.
    if (source == EngineDrivenPipelineSource::other && !current.as<EngineDrivenPlaybackSession>()) {
        regime = current.as<AppDrivenPlaybackSession>() ? PlaybackMovementRegime::logicalClock
                                                        : PlaybackMovementRegime::goalDirected;
    }
    // The ordinary-playback restorer never keeps a restoration pending: its
    // caller proves the restoring command itself.
    const auto* operations = components_.madePositionOperations();
    const auto* appDriven = components_.madeAppDrivenMovement();
    // Three kinds of work count: a position operation, active app-driven movement and a request
    // for a neighbouring frame. A component that is null counts as idle.
    const bool pendingWork = (operations && operations->hasActiveOperation())
        || (appDriven && appDriven->isActive()) || neighbouringFrameProvider_->hasActiveRequest();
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

void PlaybackTransportExecutor::recoverStableAnchorOrLatestTransport()
{
    auto& stablePause = *stablePause_;
    // With no loaded file there is no position to return to, so the pending anchor and settlement
    // are just dropped and the engine is not touched.
    if (!mediaLoad_.coordinator().pendingURL() || !mediaLoad_.coordinator().fileIsLoaded()) {
        stablePause.invalidateAnchor();
        stablePause.cancelOrdinarySettlement(true);
        return;
    }
    // Taken before the recovery and cancellations below, which may change the state the anchor is
    // derived from.
    const auto anchor = components_.pauseExecutor().currentTransportAnchor();
    auto& transport = components_.mediaSession().transport();
    // An active handoff has its own recovery. When that takes over, nothing more may be done here,
    // or two recoveries would steer the engine at once.
    if (transport.recoverActiveHandoff()) {
        return;
    }
    const auto mode = transport.stableOrTargetMode();
    if (mode.family() == PlaybackTransportFamily::paused) {
        // For a paused transport the stalled settlement is ended, then the pause is written again
        // and the engine sent back to the anchor by an ordinary seek.
        stablePause.cancelOrdinarySettlement(true);
        engine_.setFlag("pause", true);
        components_.positionOperations().seek(anchor.position, true);
        return;
    }
    // A moving transport also loses its pending anchor, so that the old settlement cannot be
    // matched to the scrub that now brings the engine to rest.
    stablePause.invalidateAnchor();
    stablePause.cancelOrdinarySettlement(true);
    transportReconcileRecoveredMode(mode, anchor);
}

} // namespace orvan
