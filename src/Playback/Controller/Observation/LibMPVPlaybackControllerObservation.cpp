/*
 * Joins the controller to its observation publisher in both directions. Construction builds a
 * small adapter, through which the publisher calls back into the controller, and then the
 * publisher itself, handed the controller's engine, state and collaborators. From then on the
 * interface members forward straight to the publisher, which holds the callbacks, so the
 * controller keeps no copy of them. They use the publisher pointer unchecked, so
 * makeObservationPublisher has to run before them.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisherHost.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"

// The observation publisher's side of the controller: what the publisher
// asks of the playback it observes, and the playback interface's members
// that it answers.
namespace orvan {

class LibMPVPlaybackController::ObservationSide final : public PlaybackObservationPublisherHost {
public:
    explicit ObservationSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    void reportPreparedVideoFrameIfPossible() override { controller_.reportPreparedVideoFrameIfPossible(); }
    double playheadTargetLag() override
    {
        // The lag callback is optional: with none installed the answer is 1.0, and an empty
        // function is never called.
        return controller_.playheadTargetLag_ ? controller_.playheadTargetLag_() : 1.0;
    }

private:
    // A plain reference is enough, because the host pointer given to the publisher shares
    // ownership of the controller itself.
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned, after the components it is given: the
// refresh and the readings hold it weakly.
void LibMPVPlaybackController::makeObservationPublisher()
{
    observationSide_ = std::make_shared<ObservationSide>(*this);
    // The host pointer aliases: it points at the adapter but counts as the controller, so a weak
    // hold expires with the controller and a locked one keeps it alive. shared_from_this throws
    // before a shared_ptr owns the controller, which rules out calling this from the constructor.
    // In the comma expressions the accessor runs first, and only then is the member pointer
    // copied.
    observationPublisher_ = std::make_unique<PlaybackObservationPublisher>(PlaybackObservationPublisher::Collaborators {
        .host = std::shared_ptr<PlaybackObservationPublisherHost>(shared_from_this(), observationSide_.get()),
        .components = components(),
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
        .projector = *positionProjector_,
        .transport = *transportExecutor_,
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

// Makes the same refresh as a loaded file does; a video reconfiguration passes false instead.
void LibMPVPlaybackController::refreshTrackList() { observationPublisher_->refreshState(true); }

} // namespace orvan
