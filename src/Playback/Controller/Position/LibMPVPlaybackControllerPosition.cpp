/*
 * Passes every call of the position role straight to the position executor, and carries the one
 * request the executor makes in return back to the controller's transport executor. No position is
 * checked, fitted or stored on the way, so refusing bad targets and choosing between an open scrub
 * session and a plain seek both happen in the executor. makePositionExecutor has to run before the
 * forwarding methods, because they dereference positionExecutor_ without a test. It needs the
 * core, engine, load sequence and position projector to exist already, since it dereferences each
 * of them.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutor.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutorHost.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"

// The position executor's side of the controller: what seeks, scrubs,
// held-key navigation and frame steps ask of the playback they move, and
// the position role of the playback interface handed to the executor.
namespace orvan {

// Being nested in the controller, this adapter can reach members such as transportExecutor_
// without the controller having to expose them to the executor.
class LibMPVPlaybackController::PositionExecutorSide final : public PlaybackPositionExecutorHost {
public:
    explicit PositionExecutorSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    // Reached when tracking is resumed at a rate of exactly 0. The transport executor is looked up
    // at the time of the call, so it may be made after this adapter.
    void pauseAtPreparedPosition(double position) override
    {
        controller_.transportExecutor_->pauseAtPreparedPosition(position);
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned: a command's late answer holds it weakly.
void LibMPVPlaybackController::makePositionExecutor()
{
    positionExecutorSide_ = std::make_shared<PositionExecutorSide>(*this);
    // The host pointer shares ownership of the controller but points at the adapter, so a weak
    // hold on it expires with the controller, and locking it keeps the controller alive for that
    // long. shared_from_this throws unless a shared pointer already owns the controller. The comma
    // expression calls engineDrivenMovement() first and copies the member afterwards, so the
    // member is read only once that call has done its work.
    positionExecutor_ = std::make_unique<PlaybackPositionExecutor>(PlaybackPositionExecutor::Collaborators {
        .host = std::shared_ptr<PlaybackPositionExecutorHost>(shared_from_this(), positionExecutorSide_.get()),
        .components = components(),
        .teardown = teardown(),
        .core = *core_,
        .engine = *engine_,
        .mediaLoadSequence = *mediaLoadSequence_,
        .renderView = renderView_,
        .projector = *positionProjector_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .frameStepping = frameStepping_,
        .tracking = tracking_,
        .events = *this,
    });
}

// MARK: - The position role, run by the executor

void LibMPVPlaybackController::seek(double to, bool accurate) { positionExecutor_->seek(to, accurate); }

void LibMPVPlaybackController::seekBy(double delta) { positionExecutor_->seekBy(delta); }

void LibMPVPlaybackController::pauseEngineForScrubbing() { positionExecutor_->pauseEngineForScrubbing(); }

void LibMPVPlaybackController::beginScrubPositionSession() { positionExecutor_->beginScrubPositionSession(); }

// Without an open session this becomes an accurate seek to the target, and the other three
// arguments have no effect.
void LibMPVPlaybackController::replaceScrubPositionTarget(double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy)
{
    positionExecutor_->replaceScrubPositionTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
}

void LibMPVPlaybackController::finishScrubPositionAsPaused(double position)
{
    positionExecutor_->finishScrubPositionAsPaused(position);
}

void LibMPVPlaybackController::finishPlayingScrubPosition(double position)
{
    positionExecutor_->finishPlayingScrubPosition(position);
}

void LibMPVPlaybackController::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    positionExecutor_->finishCommittedScrubPosition(position, purpose);
}

void LibMPVPlaybackController::finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose)
{
    positionExecutor_->finishContinuousScrubPosition(position, purpose);
}

void LibMPVPlaybackController::cancelScrubPositionTransaction() { positionExecutor_->cancelScrubPositionTransaction(); }

void LibMPVPlaybackController::resumePlayingFromPreparedPosition(double position)
{
    positionExecutor_->resumePlayingFromPreparedPosition(position);
}

void LibMPVPlaybackController::resumeTrackingFromPreparedPosition(double position, double rate)
{
    positionExecutor_->resumeTrackingFromPreparedPosition(position, rate);
}

void LibMPVPlaybackController::beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio)
{
    positionExecutor_->beginKeyboardNavigation(direction, allowsAudio);
}

void LibMPVPlaybackController::changeKeyboardNavigationDirection(KeyboardNavigationDirection direction)
{
    positionExecutor_->changeKeyboardNavigationDirection(direction);
}

void LibMPVPlaybackController::previewKeyboardNavigation(double target, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    positionExecutor_->previewKeyboardNavigation(target, direction, seekPolicy);
}

// If no held-key navigation was begun, this still seeks to the position and then plays or pauses
// as resumePlayback says.
void LibMPVPlaybackController::endKeyboardNavigation(double position, bool resumePlayback,
    KeyboardNavigationRelease release)
{
    positionExecutor_->endKeyboardNavigation(position, resumePlayback, release);
}

void LibMPVPlaybackController::cancelKeyboardNavigation(bool resumePlayback)
{
    positionExecutor_->cancelKeyboardNavigation(resumePlayback);
}

void LibMPVPlaybackController::stepFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    positionExecutor_->stepFrame(direction, traceSource);
}

} // namespace orvan
