/*
 * Lets the hardware decoding restoration question the controller through a narrow host interface.
 * The nested class keeps no copy of playback state and works out each answer from the controller
 * when asked. The function at the end creates that object and passes it on, together with the
 * engine, core, scheduler and teardown, to the restoration the controller owns.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Engine/HardwareDecodingRestorationHost.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"

// The hardware decoding restoration's side of the controller: what the
// restoration asks of the playback it lands on.
namespace orvan {

class LibMPVPlaybackController::HardwareDecodingSide final : public HardwareDecodingRestorationHost {
public:
    explicit HardwareDecodingSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    Scope restorationScope() override
    {
        // Read afresh on every call, so a scope kept from earlier compares unequal once the
        // session, generation or pipeline has changed.
        const auto& transport = controller_.mediaSession().transport();
        return {
            .mediaSession = transport.mediaSessionID(),
            .transportGeneration = transport.transportGeneration(),
            .pipelineLineageID = controller_.engineDrivenMovement().pipelineLineageID(),
        };
    }
    bool followsEngineDrivenMovement() override
    {
        return controller_.positionProjector_->positionProjection(std::nullopt).state.as<EngineDrivenPlaybackSession>() != nullptr;
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned: the timer and the reads hold it weakly.
void LibMPVPlaybackController::makeHardwareDecodingRestoration()
{
    hardwareDecodingSide_ = std::make_shared<HardwareDecodingSide>(*this);
    // The host pointer refers to the side object but shares ownership of the controller, so
    // locking a weak copy of it keeps alive the controller that the side refers to. This needs a
    // controller already held by a shared pointer, so it cannot run in the constructor.
    hardwareDecodingRestoration_
        = std::make_unique<MPVHardwareDecodingRestoration>(MPVHardwareDecodingRestoration::Collaborators {
            .host = std::shared_ptr<HardwareDecodingRestorationHost>(shared_from_this(), hardwareDecodingSide_.get()),
            .teardown = teardown(),
            .engine = *engine_,
            .core = *core_,
            .scheduler = scheduler_,
            .decoderExecution = decoderExecution_,
        });
}

} // namespace orvan
