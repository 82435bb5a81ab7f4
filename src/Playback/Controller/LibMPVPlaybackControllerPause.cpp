/*
 * Connects the controller and the pause executor in both directions. A private adapter answers the
 * executor by calling back into the controller, while the controller's pause-correction and
 * anchor-settlement calls go straight on to the executor. makePauseExecutor builds both ends and
 * has to run before any of those forwarding calls, which use the executor without testing it.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Pause/PlaybackPauseHost.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

// The pause executor's side of the controller: the components it reaches
// that are made on first use, the teardowns it asks for, and what the window
// hears of it.
namespace orvan {

class LibMPVPlaybackController::PauseSide final : public PlaybackPauseHost {
public:
    explicit PauseSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    PlaybackMediaSession& mediaSession() override { return controller_.mediaSession(); }
    PositionOperations& positionOperations() override { return controller_.positionOperations(); }
    // No fresh engine reading is at hand here, so in engine-driven playback the projection uses
    // the last observed engine position.
    PlaybackPositionProjection positionProjection() override { return controller_.positionProjection(std::nullopt); }
    InternalPlaybackState internalPlaybackState() override { return controller_.internalPlaybackState(); }
    void dropEnginePipeline() override { controller_.dropEnginePipeline(); }
    void stopAppDrivenMovement() override { controller_.stopAppDrivenMovement(); }
    void cancelHardwareDecodingRestoration() override { controller_.cancelHardwareDecodingRestoration(); }
    void publishDiagnostics() override { controller_.publishDiagnostics(); }
    void stableAnchorEstablished(double position) override
    {
        if (controller_.onStableAnchorEstablished_) {
            controller_.onStableAnchorEstablished_(position);
        }
    }

private:
    // A plain reference is enough because the executor gets this object through a pointer that
    // shares the controller's ownership.
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned: the executor's callbacks hold it weakly.
void LibMPVPlaybackController::makePauseExecutor()
{
    pauseSide_ = std::make_shared<PauseSide>(*this);
    // The host pointer uses the aliasing form of shared_ptr: it points at the adapter but counts
    // as an owner of the controller, so a weak pointer taken from it expires together with the
    // controller. The comma expression calls engineDrivenMovement() first, so that the movement
    // exists before its member is read.
    pauseExecutor_ = std::make_unique<PlaybackPauseExecutor>(PlaybackPauseExecutor::Collaborators {
        .host = std::shared_ptr<PlaybackPauseHost>(shared_from_this(), pauseSide_.get()),
        .core = *core_,
        .stablePause = stablePauseTransition_,
        .presentation = mainPresentation_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
    });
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

} // namespace orvan
