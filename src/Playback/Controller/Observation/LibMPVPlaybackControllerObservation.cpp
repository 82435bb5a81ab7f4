#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisherHost.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"

// The observation publisher's side of the controller: what the publisher
// asks of the playback it observes, and the controller's own members that
// hand observation and publication to it.
namespace orvan {

class LibMPVPlaybackController::ObservationSide final : public PlaybackObservationPublisherHost {
public:
    explicit ObservationSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    PlaybackMediaSession& mediaSession() override { return controller_.mediaSession(); }
    PositionOperations& positionOperations() override { return controller_.positionOperations(); }
    EngineDrivenStartup& engineStartup() override { return controller_.engineStartup(); }
    PositionOperations* madePositionOperations() override { return controller_.positionOperations_.get(); }
    AppDrivenMovement* madeAppDrivenMovement() override { return controller_.appDrivenMovement_.get(); }
    InternalPlaybackState internalPlaybackState() override { return controller_.internalPlaybackState(); }
    PlaybackPositionProjection positionProjection(std::optional<double> enginePosition) override
    {
        return controller_.positionProjection(enginePosition);
    }
    PlaybackPlayheadPresentation currentPlayheadPresentation() override
    {
        return controller_.currentPlayheadPresentation();
    }
    double requestedTransportRate() override { return controller_.transportExecutor_->requestedTransportRate(); }
    void auditTransitionLifecycle() override { controller_.transportExecutor_->auditTransitionLifecycle(); }
    std::optional<PlaybackTransitionOwnership> observeMediaTransition() override
    {
        return controller_.transportExecutor_->observeMediaTransition();
    }
    const PlaybackTransitionLifecycle& transitionLifecycle() override
    {
        return controller_.transportExecutor_->transitionLifecycle();
    }
    void selectUserFacingPlaybackState(UserFacingPlaybackState state) override
    {
        controller_.selectUserFacingPlaybackState(state);
    }
    void setPausedInternally(bool paused) override { controller_.setPausedInternally(paused); }
    void finishTracking(bool resumePlayback, const PlaybackTransportAnchor& anchor) override
    {
        controller_.transportExecutor_->finishTracking(resumePlayback, anchor);
    }
    void reportPreparedVideoFrameIfPossible() override { controller_.reportPreparedVideoFrameIfPossible(); }
    double playheadTargetLag() override
    {
        return controller_.playheadTargetLag_ ? controller_.playheadTargetLag_() : 1.0;
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned, after the components it is given: the
// refresh and the readings hold it weakly.
void LibMPVPlaybackController::makeObservationPublisher()
{
    observationSide_ = std::make_shared<ObservationSide>(*this);
    observationPublisher_ = std::make_unique<PlaybackObservationPublisher>(PlaybackObservationPublisher::Collaborators {
        .host = std::shared_ptr<PlaybackObservationPublisherHost>(shared_from_this(), observationSide_.get()),
        .engine = *engine_,
        .core = *core_,
        .scheduler = scheduler_,
        .decoderExecution = decoderExecution_,
        .readPlaybackProperty = readPlaybackProperty_,
        .renderView = renderView_,
        .mediaLoadSequence = *mediaLoadSequence_,
        .tracking = tracking_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .neighbouringFrames = (neighbouringFrameProvider(), neighbouringFrameProvider_),
    });
}

// MARK: - The playback interface

PlaybackDiagnosticsSnapshot LibMPVPlaybackController::playbackDiagnosticsSnapshot() const
{
    return observationPublisher_->playbackDiagnosticsSnapshot();
}

PlaybackControlling::DiagnosticsChange LibMPVPlaybackController::onPlaybackDiagnosticsChange() const
{
    return observationPublisher_->onPlaybackDiagnosticsChange;
}

void LibMPVPlaybackController::setOnPlaybackDiagnosticsChange(DiagnosticsChange callback)
{
    observationPublisher_->onPlaybackDiagnosticsChange = std::move(callback);
}

PlaybackControlling::StateChange LibMPVPlaybackController::onStateChange() const
{
    return observationPublisher_->onStateChange;
}

void LibMPVPlaybackController::setOnStateChange(StateChange callback)
{
    observationPublisher_->onStateChange = std::move(callback);
}

PlaybackControlling::DiagnosticsDisplayIsRequested LibMPVPlaybackController::diagnosticsDisplayIsRequested() const
{
    return observationPublisher_->diagnosticsDisplayIsRequested;
}

void LibMPVPlaybackController::setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback)
{
    observationPublisher_->diagnosticsDisplayIsRequested = std::move(callback);
}

void LibMPVPlaybackController::refreshTrackList() { observationPublisher_->refreshState(true); }

// MARK: - For the controller's parts

PlaybackObservationCoordinator& LibMPVPlaybackController::playbackObservations()
{
    return observationPublisher_->playbackObservations();
}

void LibMPVPlaybackController::requestPlaybackObservation(bool telemetryOnly)
{
    observationPublisher_->requestPlaybackObservation(telemetryOnly);
}

void LibMPVPlaybackController::observeEnginePresentation(std::optional<double> position, double rate, double at,
    std::optional<bool> engineIsPaused)
{
    observationPublisher_->observeEnginePresentation(position, rate, at, engineIsPaused);
}

void LibMPVPlaybackController::publishState() { observationPublisher_->publishState(); }

void LibMPVPlaybackController::publishDiagnostics() { observationPublisher_->publishDiagnostics(); }

PlaybackTraceOwnershipContext LibMPVPlaybackController::playbackTraceOwnershipContext(
    std::optional<double> enginePosition, std::optional<double> stablePosition, std::optional<double> requestedPosition,
    std::optional<std::string> frameNavigationMode, std::optional<FramePresentationTraceSnapshot> presentation)
{
    return observationPublisher_->playbackTraceOwnershipContext(enginePosition, stablePosition, requestedPosition,
        std::move(frameNavigationMode), std::move(presentation));
}

} // namespace orvan
