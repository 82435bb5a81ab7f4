#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Playback/Movement/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"

// A reading taken right after a frame was published: the engine time it
// gives the frame reaches whoever waits for frame evidence.
namespace orvan {

void LibMPVPlaybackController::publicationObservationReceived(const MPVPlaybackObservation& observation,
    std::uint64_t serial, const FramePublicationOrigin& origin)
{
    const auto position = observation.doubleValue("time-pos");
    if (!position) {
        return;
    }
    const auto movementToken = origin.movementToken();
    appDrivenMovement().observeFrame(serial, position, movementToken);
    engineDrivenMovement().restorer().framePublished(serial, position);

    const auto paused = observation.flagValue("pause");
    if (movementToken && paused) {
        // A start of engine-driven play learns the engine's state from its
        // own publications first.
        if (engineDrivenMovement().startup().activeToken() == movementToken) {
            lastObservedEnginePosition_ = position;
            lastObservedEnginePaused_ = paused;
            lastObservedMPVSpeed_ = observation.doubleValue("speed");
        }
        engineStartup().publicationObserved(serial, *movementToken, position, *paused, observation.positionObservedAt);
        engineStartup().positionObserved(*position, *paused, movementToken, observation.positionObservedAt);
    }

    positionOperations().attemptSeekSettlement();
    positionOperations().attemptInteractiveSettlement();
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.publicationPositionSampled", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "asynchronous", true } },
        };
    });
}

} // namespace orvan
