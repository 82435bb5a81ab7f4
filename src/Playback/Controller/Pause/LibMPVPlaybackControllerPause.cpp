/*
 * Joins the controller and its pause executor in both directions. Pause, scrub and anchor-wait
 * calls on the controller are forwarded to the executor, which reports back through a small host
 * object that reaches the observation publisher and the controller's optional callbacks. The
 * executor must be made before any forwarded call, since the forwards use its pointer untested.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Pause/PlaybackPauseHost.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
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

    void observeEnginePresentation(std::optional<double> position, double rate, double at,
        std::optional<bool> engineIsPaused) override
    {
        controller_.observationPublisher_->observeEnginePresentation(position, rate, at, engineIsPaused);
    }
    PlaybackTraceOwnershipContext traceOwnershipContext(double position, double stablePosition) override
    {
        // The given position becomes the context's engine position. The empty mode makes the
        // publisher read the current frame navigation mode itself.
        return controller_.observationPublisher_->playbackTraceOwnershipContext(position, stablePosition, std::nullopt, std::nullopt,
            controller_.renderView_.framePresentationTraceSnapshot());
    }
    void userFacingStateChanged(UserFacingPlaybackState state) override
    {
        if (controller_.onUserFacingPlaybackStateChange_) {
            controller_.onUserFacingPlaybackStateChange_(state);
        }
    }
    // The executor calls this last when publishing an anchor, after the position has been
    // committed to the core.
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
    // Must exist before the executor, whose constructor locks the host at once and keeps a
    // reference to it.
    pauseSide_ = std::make_shared<PauseSide>(*this);
    // The host pointer shares the controller's ownership but points at the pause side, so a weak
    // copy expires with the controller and no ownership cycle arises. The controller must already
    // be held by a shared pointer for this. In the two comma expressions the accessor runs first,
    // so that a component made on first use exists before its shared pointer is copied.
    pauseExecutor_ = std::make_unique<PlaybackPauseExecutor>(PlaybackPauseExecutor::Collaborators {
        .host = std::shared_ptr<PlaybackPauseHost>(shared_from_this(), pauseSide_.get()),
        .components = components(),
        .teardown = teardown(),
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
        .projector = *positionProjector_,
        .transport = *transportExecutor_,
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
    // An anchor already within the tolerance of the target answers true; a wait that runs out of
    // time answers false.
    pauseExecutor_->waitForStableAnchor(position, std::move(completion), cancellation);
}

void LibMPVPlaybackController::waitForStablePlaybackAnchor(Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    // Without a target, an anchor at whatever position satisfies the wait, and a timeout answers
    // false without leaving a trace record.
    pauseExecutor_->waitForStableAnchor(std::nullopt, std::move(completion), cancellation);
}

} // namespace orvan
