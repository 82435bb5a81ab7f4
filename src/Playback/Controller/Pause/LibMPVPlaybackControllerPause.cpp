#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Pause/PlaybackPauseHost.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

// The pause executor's side of the controller: the components it reaches
// that are made on first use, the steps of the other parts it takes part in,
// the teardowns it asks for, and what the window hears of it.
namespace orvan {

class LibMPVPlaybackController::PauseSide final : public PlaybackPauseHost {
public:
    explicit PauseSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    PlaybackMediaSession& mediaSession() override { return controller_.mediaSession(); }
    PositionOperations& positionOperations() override { return controller_.positionOperations(); }
    PositionOperations* madePositionOperations() override { return controller_.positionOperations_.get(); }
    PlaybackPositionProjection positionProjection() override { return controller_.positionProjection(std::nullopt); }
    InternalPlaybackState internalPlaybackState() override { return controller_.internalPlaybackState(); }
    void dropEnginePipeline() override { controller_.dropEnginePipeline(); }
    void stopAppDrivenMovement() override { controller_.stopAppDrivenMovement(); }
    void scheduleHardwareDecodingRestoration() override { controller_.scheduleHardwareDecodingRestoration(); }
    void cancelHardwareDecodingRestoration() override { controller_.cancelHardwareDecodingRestoration(); }
    PlaybackPositionAuthority finishTracking(bool resumePlayback, const PlaybackTransportAnchor& anchor) override
    {
        return controller_.transportExecutor_->finishTracking(resumePlayback, anchor);
    }
    void observeEnginePresentation(std::optional<double> position, double rate, double at,
        std::optional<bool> engineIsPaused) override
    {
        controller_.observeEnginePresentation(position, rate, at, engineIsPaused);
    }
    PlaybackTraceOwnershipContext traceOwnershipContext(double position, double stablePosition) override
    {
        return controller_.playbackTraceOwnershipContext(position, stablePosition, std::nullopt, std::nullopt,
            controller_.renderView_.framePresentationTraceSnapshot());
    }
    void publishState() override { controller_.publishState(); }
    void publishDiagnostics() override { controller_.publishDiagnostics(); }
    void operationStateDidChange() override { controller_.positionOperationStateDidChange(); }
    void userFacingStateChanged(UserFacingPlaybackState state) override
    {
        if (controller_.onUserFacingPlaybackStateChange_) {
            controller_.onUserFacingPlaybackStateChange_(state);
        }
    }
    void stableAnchorEstablished(double position) override
    {
        if (controller_.onStableAnchorEstablished_) {
            controller_.onStableAnchorEstablished_(position);
        }
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned, after the media load sequence and the
// components it drives: its callbacks hold the controller weakly.
void LibMPVPlaybackController::makePauseExecutor()
{
    pauseSide_ = std::make_shared<PauseSide>(*this);
    pauseExecutor_ = std::make_unique<PlaybackPauseExecutor>(PlaybackPauseExecutor::Collaborators {
        .host = std::shared_ptr<PlaybackPauseHost>(shared_from_this(), pauseSide_.get()),
        .core = *core_,
        .engine = *engine_,
        .scheduler = scheduler_,
        .mediaLoad = mediaLoad(),
        .renderView = renderView_,
        .tracking = tracking_,
        .presentation = mainPresentation_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .frameStepping = frameStepping_,
        .neighbouringFrames = (neighbouringFrameProvider(), neighbouringFrameProvider_),
    });
}

// MARK: - Delegations

void LibMPVPlaybackController::setPaused(bool paused) { pauseExecutor_->setPaused(paused); }

void LibMPVPlaybackController::setPausedInternally(bool paused) { pauseExecutor_->setPausedInternally(paused); }

void LibMPVPlaybackController::selectUserFacingPlaybackState(UserFacingPlaybackState state)
{
    pauseExecutor_->selectUserFacingPlaybackState(state);
}

void LibMPVPlaybackController::setScrubbing(bool scrubbing) { pauseExecutor_->setScrubbing(scrubbing); }

bool LibMPVPlaybackController::hasPendingFrameSteps() const { return pauseExecutor_->hasPendingFrameSteps(); }

void LibMPVPlaybackController::waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    pauseExecutor_->waitForStableAnchor(position, std::move(completion), cancellation);
}

void LibMPVPlaybackController::waitForStablePlaybackAnchor(Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    pauseExecutor_->waitForStableAnchor(std::nullopt, std::move(completion), cancellation);
}

bool LibMPVPlaybackController::positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const
{
    return pauseExecutor_->pauseCorrectionIsCurrent(identity);
}

void LibMPVPlaybackController::positionPauseCorrectionSettled(const PauseOperationIdentity& identity,
    const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
{
    pauseExecutor_->pauseCorrectionSettled(identity, child, position, publicationSerial);
}

StablePauseTransition::Pending LibMPVPlaybackController::beginStableAnchorSettlement(
    StablePlaybackAnchorSettlementReason reason, std::optional<double> proposedPosition)
{
    return pauseExecutor_->beginStableAnchorSettlement(reason, proposedPosition);
}

PlaybackTransportAnchor LibMPVPlaybackController::currentTransportAnchor()
{
    return pauseExecutor_->currentTransportAnchor();
}

PlaybackTransportAnchor LibMPVPlaybackController::applyTransportRequest(const PlaybackTransportMode& mode,
    bool applicationAllowsAudio, std::optional<PlaybackTransportAnchor> anchor)
{
    return pauseExecutor_->applyTransportRequest(mode, applicationAllowsAudio, anchor);
}

} // namespace orvan
