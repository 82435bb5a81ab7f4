#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjectorHost.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"

// The position projector's side of the controller: what the projection of
// the playback's position and its playhead asks of the playback, and the
// readings the rest of the controller takes from it.
namespace orvan {

class LibMPVPlaybackController::PositionProjectorSide final : public PlaybackPositionProjectorHost {
public:
    explicit PositionProjectorSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    std::optional<PlaybackTransitionOwnership> featureTransitionOwnership() override
    {
        return controller_.transportExecutor_->featureTransitionOwnership();
    }
    void recoverStableAnchorOrLatestTransport() override
    {
        controller_.transportExecutor_->recoverStableAnchorOrLatestTransport();
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned: the closures it hands out hold it weakly.
void LibMPVPlaybackController::makePositionProjector()
{
    positionProjectorSide_ = std::make_shared<PositionProjectorSide>(*this);
    positionProjector_ = std::make_unique<PlaybackPositionProjector>(PlaybackPositionProjector::Collaborators {
        .host = std::shared_ptr<PlaybackPositionProjectorHost>(shared_from_this(), positionProjectorSide_.get()),
        .components = components(),
        .core = *core_,
        .engine = *engine_,
        .mediaLoadSequence = *mediaLoadSequence_,
        .scheduler = scheduler_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .events = *this,
    });
}

// MARK: - Readings, from the projector

InternalPlaybackState LibMPVPlaybackController::internalPlaybackState() const
{
    return positionProjector_->internalPlaybackState();
}

double LibMPVPlaybackController::authoritativePosition()
{
    return positionProjector_->positionProjection(std::nullopt).position;
}

bool LibMPVPlaybackController::positionRequiresRecoveryFrame() const
{
    return positionProjector_->positionRequiresRecoveryFrame();
}

// MARK: - The playhead

PlaybackPlayheadPresentation LibMPVPlaybackController::currentPlayheadPresentation()
{
    return positionProjector_->currentPlayheadPresentation();
}

void LibMPVPlaybackController::playheadPresented(const PresentedPlayheadSample& sample)
{
    positionProjector_->playheadPresented(sample);
}

void LibMPVPlaybackController::refreshPlayheadPresentation() { positionProjector_->refreshPlayheadPresentation(); }

} // namespace orvan
