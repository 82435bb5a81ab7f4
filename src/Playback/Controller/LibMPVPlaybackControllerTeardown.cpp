#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutor.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/FrameStepping.hpp"

// Every teardown of the playback, named for what it ends: a change of
// transport, a position operation or a load calls one of these rather than
// cancelling components one by one. Each keeps the order its steps have
// always had, which the components' late results depend on.
namespace orvan {

// MARK: - Movement

// Every older transport token is stale from here on, and whatever the
// movement worker still runs for one is dropped.
void LibMPVPlaybackController::retireTransportGeneration()
{
    const auto token = mediaSession().transport().takeOperationToken();
    movementCommands()->invalidate(token.generation().rawValue());
}

// Every movement under way ends: its start-up, its transport generation,
// its pipeline and the lease to continue it.
void LibMPVPlaybackController::endMovement()
{
    engineDrivenMovement().resetStartup();
    retireTransportGeneration();
    dropEnginePipeline();
}

// The engine's decoder pipeline is no longer one to continue, and neither is
// the pause's lease on it.
void LibMPVPlaybackController::dropEnginePipeline()
{
    engineDrivenMovement().invalidatePipeline();
    stablePauseTransition_->invalidateContinuation();
}

// Frames app-driven movement asked for are dropped as they arrive.
void LibMPVPlaybackController::dropAppDrivenPreviews()
{
    mediaSession().previewGenerations().advance();
    appDrivenMovement().cancelPreviews();
}

// App-driven movement ends, with the frames it asked for.
void LibMPVPlaybackController::stopAppDrivenMovement()
{
    dropAppDrivenPreviews();
    appDrivenMovement().cancel();
}

// MARK: - Pause

// The pause still settling, and the anchor it would have set, are dropped.
void LibMPVPlaybackController::dropPauseSettlement()
{
    stablePauseTransition_->cancelOrdinarySettlement(true);
    stablePauseTransition_->invalidateAnchor();
}

// Playback is about to move, so a pause still settling is obsolete.
void LibMPVPlaybackController::cancelObsoletePauseSettlementForMovingTransport()
{
    auto& stablePause = *stablePauseTransition_;
    stablePause.cancelOrdinarySettlement(true);
    stablePause.invalidateAnchor(
        { StablePlaybackAnchorSettlementReason::ordinaryPause, StablePlaybackAnchorSettlementReason::logicalPause },
        std::nullopt);
    const auto token = stablePause.pendingTransportToken();
    if (!token) {
        return;
    }
    stablePause.setPendingTransportToken(std::nullopt);
    auto& transport = mediaSession().transport();
    const auto state = transport.state();
    if (state.handoff() && state.handoff()->token() == *token) {
        transport.cancelEffects(*token);
    }
}

// Waiters for an anchor, and a pause still on its way, end with the media.
void LibMPVPlaybackController::cancelPendingPauseRequests()
{
    stablePauseTransition_->cancelAnchorWaiters();
    stablePauseTransition_->cancel();
}

// MARK: - Position operations

// A position operation takes the engine over: frame steps and every movement
// end first.
void LibMPVPlaybackController::yieldToPositionOperation()
{
    frameStepping_->cancel();
    endMovement();
}

// MARK: - Loads

// Everything of the media before ends as a load or an unload begins; the
// position is where the next media starts.
void LibMPVPlaybackController::resetForLoad(std::optional<double> position, bool beginsMediaLoadSettlement)
{
    // An activation's completion belongs to the media it was asked for; so
    // does the limit of its load.
    framePublicationRouter_->forgetFirstActivatedFrame();
    mediaLoadSequence_->cancelLoadLimit();
    core_->setForcesPausedState(false);
    frameStepping_->cancel();
    audioPreviewManager_->unload();
    setPrimaryAudioSuppressed(false);
    engineDrivenMovement().restorer().cancel();
    stablePauseTransition_->cancelOrdinarySettlement(true);
    core_->commitPosition(position.value_or(0), std::nullopt);
    engineDrivenMovement().resetStartup();

    // The old transport is retired: whatever its movement worker still
    // runs for it is stale.
    retireTransportGeneration();
    mediaSession_ = makeMediaSession();
    stablePauseTransition_->resetForMediaReplacement();
    if (beginsMediaLoadSettlement) {
        beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason::mediaLoad, core_->committedPosition());
    }
    positionOperations().reset();
    pauseExecutor_->dropFrameNavigationPublication();
    setScrubbing(false);
    positionExecutor_->forgetKeyboardNavigation();
    dropAppDrivenPreviews();
    appDrivenMovement().reset();
    engineDrivenMovement().reset();
    stablePauseTransition_->invalidateContinuation();
    observationPublisher_->forgetObservedEngine();
}

} // namespace orvan
