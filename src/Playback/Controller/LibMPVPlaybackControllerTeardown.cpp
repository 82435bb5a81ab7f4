#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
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

class LibMPVPlaybackController::TeardownSide final : public PlaybackTeardown {
public:
    explicit TeardownSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    void endMovement() override;
    void yieldToPositionOperation() override;
    void dropEnginePipeline() override;
    void dropAppDrivenPreviews() override;
    void stopAppDrivenMovement() override;
    void dropPauseSettlement() override;
    void cancelObsoletePauseSettlementForMovingTransport() override;
    void cancelPendingPauseRequests() override;
    void resetForLoad(std::optional<double> position, bool beginsMediaLoadSettlement) override;

private:
    void retireTransportGeneration();

    LibMPVPlaybackController& controller_;
};

// Made first: every owner is given the recipes as it is made.
void LibMPVPlaybackController::makeTeardownSide() { teardownSide_ = std::make_shared<TeardownSide>(*this); }

PlaybackTeardown& LibMPVPlaybackController::teardown() { return *teardownSide_; }

// MARK: - Movement

// Every older transport token is stale from here on, and whatever the
// movement worker still runs for one is dropped.
void LibMPVPlaybackController::TeardownSide::retireTransportGeneration()
{
    const auto token = controller_.mediaSession().transport().takeOperationToken();
    controller_.movementCommands()->invalidate(token.generation().rawValue());
}

// Every movement under way ends: its start-up, its transport generation,
// its pipeline and the lease to continue it.
void LibMPVPlaybackController::TeardownSide::endMovement()
{
    controller_.engineDrivenMovement().resetStartup();
    retireTransportGeneration();
    dropEnginePipeline();
}

// The engine's decoder pipeline is no longer one to continue, and neither is
// the pause's lease on it.
void LibMPVPlaybackController::TeardownSide::dropEnginePipeline()
{
    controller_.engineDrivenMovement().invalidatePipeline();
    controller_.stablePauseTransition_->invalidateContinuation();
}

// Frames app-driven movement asked for are dropped as they arrive.
void LibMPVPlaybackController::TeardownSide::dropAppDrivenPreviews()
{
    controller_.mediaSession().previewGenerations().advance();
    controller_.appDrivenMovement().cancelPreviews();
}

// App-driven movement ends, with the frames it asked for.
void LibMPVPlaybackController::TeardownSide::stopAppDrivenMovement()
{
    dropAppDrivenPreviews();
    controller_.appDrivenMovement().cancel();
}

// MARK: - Pause

// The pause still settling, and the anchor it would have set, are dropped.
void LibMPVPlaybackController::TeardownSide::dropPauseSettlement()
{
    controller_.stablePauseTransition_->cancelOrdinarySettlement(true);
    controller_.stablePauseTransition_->invalidateAnchor();
}

// Playback is about to move, so a pause still settling is obsolete.
void LibMPVPlaybackController::TeardownSide::cancelObsoletePauseSettlementForMovingTransport()
{
    auto& stablePause = *controller_.stablePauseTransition_;
    stablePause.cancelOrdinarySettlement(true);
    stablePause.invalidateAnchor(
        { StablePlaybackAnchorSettlementReason::ordinaryPause, StablePlaybackAnchorSettlementReason::logicalPause },
        std::nullopt);
    const auto token = stablePause.pendingTransportToken();
    if (!token) {
        return;
    }
    stablePause.setPendingTransportToken(std::nullopt);
    auto& transport = controller_.mediaSession().transport();
    const auto state = transport.state();
    if (state.handoff() && state.handoff()->token() == *token) {
        transport.cancelEffects(*token);
    }
}

// Waiters for an anchor, and a pause still on its way, end with the media.
void LibMPVPlaybackController::TeardownSide::cancelPendingPauseRequests()
{
    controller_.stablePauseTransition_->cancelAnchorWaiters();
    controller_.stablePauseTransition_->cancel();
}

// MARK: - Position operations

// A position operation takes the engine over: frame steps and every movement
// end first.
void LibMPVPlaybackController::TeardownSide::yieldToPositionOperation()
{
    controller_.frameStepping_->cancel();
    endMovement();
}

// MARK: - Loads

// Everything of the media before ends as a load or an unload begins; the
// position is where the next media starts.
void LibMPVPlaybackController::TeardownSide::resetForLoad(std::optional<double> position, bool beginsMediaLoadSettlement)
{
    // An activation's completion belongs to the media it was asked for; so
    // does the limit of its load.
    controller_.framePublicationRouter_->forgetFirstActivatedFrame();
    controller_.mediaLoadSequence_->cancelLoadLimit();
    controller_.core_->setForcesPausedState(false);
    controller_.frameStepping_->cancel();
    controller_.audioPreviewManager_->unload();
    controller_.setPrimaryAudioSuppressed(false);
    controller_.engineDrivenMovement().restorer().cancel();
    controller_.stablePauseTransition_->cancelOrdinarySettlement(true);
    controller_.core_->commitPosition(position.value_or(0), std::nullopt);
    controller_.engineDrivenMovement().resetStartup();

    // The old transport is retired: whatever its movement worker still
    // runs for it is stale.
    retireTransportGeneration();
    controller_.mediaSession_ = controller_.makeMediaSession();
    controller_.stablePauseTransition_->resetForMediaReplacement();
    if (beginsMediaLoadSettlement) {
        controller_.pauseExecutor_->beginStableAnchorSettlement(
            StablePlaybackAnchorSettlementReason::mediaLoad, controller_.core_->committedPosition());
    }
    controller_.positionOperations().reset();
    controller_.pauseExecutor_->dropFrameNavigationPublication();
    controller_.pauseExecutor_->setScrubbing(false);
    controller_.positionExecutor_->forgetKeyboardNavigation();
    dropAppDrivenPreviews();
    controller_.appDrivenMovement().reset();
    controller_.engineDrivenMovement().reset();
    controller_.stablePauseTransition_->invalidateContinuation();
    controller_.observationPublisher_->forgetObservedEngine();
}

} // namespace orvan
