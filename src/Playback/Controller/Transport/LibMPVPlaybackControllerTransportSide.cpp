/*
 * Connects the controller to its transport executor in both directions. Transitions, speed changes
 * and tracking calls pass straight through to the executor, and a small host object carries the
 * executor's questions and notices back to the controller. makeTransportExecutor builds both
 * objects and has to run before any of the forwarding methods, which dereference the executor
 * without checking it. The forwarding methods decide nothing themselves, so the ordering rules for
 * a change of transport belong in the executor.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutorHost.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

// The transport executor's side of the controller: the components it reaches
// as they are made, the teardown recipes, and the readings of the playback
// as a whole.
namespace orvan {

class LibMPVPlaybackController::TransportSide final : public PlaybackTransportExecutorHost {
public:
    explicit TransportSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    bool awaitsFirstActivatedFrame() override
    {
        return controller_.framePublicationRouter_->awaitsFirstActivatedFrame();
    }
    double playheadTargetLag() override
    {
        // Falls back to 1 while no callback is installed, so the executor gets a usable number
        // either way.
        return controller_.playheadTargetLag_ ? controller_.playheadTargetLag_() : 1;
    }
    void engineDrivenMovementConfirmed(const EngineDrivenMovementConfirmation& confirmation) override
    {
        // Calling an empty std::function throws, so the notice is dropped when nobody has
        // installed a handler.
        if (controller_.onEngineDrivenMovementConfirmed) {
            controller_.onEngineDrivenMovementConfirmed(confirmation);
        }
    }

    void seek(double to, bool accurate) override { controller_.seek(to, accurate); }

private:
    // Borrowed, not owned: the controller keeps this object in transportSide_, so an owning
    // pointer here would form a cycle and neither would be freed.
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned and its movement and neighbouring frame
// provider exist, before the first media session: the session's transport
// reaches the executor as its host.
void LibMPVPlaybackController::makeTransportExecutor()
{
    // The side object must exist first, because the host pointer below is an aliasing shared_ptr:
    // it points at the side object but shares the controller's ownership count. A weak pointer
    // taken from it therefore expires with the controller. shared_from_this throws if no
    // shared_ptr owns the controller yet, and the engine, load sequence and projector are
    // dereferenced here, so they must already be set.
    transportSide_ = std::make_shared<TransportSide>(*this);
    transportExecutor_ = std::make_shared<PlaybackTransportExecutor>(PlaybackTransportExecutor::Collaborators {
        .host = std::shared_ptr<PlaybackTransportExecutorHost>(shared_from_this(), transportSide_.get()),
        .components = components(),
        .teardown = teardown(),
        .core = core_,
        .engine = *engine_,
        .renderView = renderView_,
        .presentation = mainPresentation_,
        .stablePause = stablePauseTransition_,
        .frameStepping = frameStepping_,
        .engineDrivenMovement = engineDrivenMovement_,
        .neighbouringFrameProvider = neighbouringFrameProvider_,
        .mediaLoad = *mediaLoadSequence_,
        .clock = scheduler_.clock(),
        .tracking = tracking_,
        .projector = *positionProjector_,
    });
}

// MARK: - The playback state owner's transitions

bool LibMPVPlaybackController::beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from)
{
    return transportExecutor_->beginTransition(transition, from);
}

void LibMPVPlaybackController::finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome)
{
    transportExecutor_->finishTransition(identity, outcome);
}

// MARK: - Speed and tracking

void LibMPVPlaybackController::setSpeed(double rate)
{
    transportExecutor_->setSpeed(rate);
}

void LibMPVPlaybackController::setTrackingRate(double rate)
{
    transportExecutor_->setTrackingRate(rate);
}

void LibMPVPlaybackController::rebaseTracking(double position)
{
    transportExecutor_->rebaseTracking(position);
}

PlaybackPositionAuthority LibMPVPlaybackController::endTracking(double position, bool resumePlayback)
{
    return transportExecutor_->endTracking(position, resumePlayback);
}

void LibMPVPlaybackController::stopTracking(bool paused)
{
    transportExecutor_->stopTracking(paused);
}

std::optional<PlaybackMovementRegime> LibMPVPlaybackController::movementRegime() const
{
    return transportExecutor_->movementRegime();
}

} // namespace orvan
