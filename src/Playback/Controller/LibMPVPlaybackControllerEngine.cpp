/*
 * Starting the engine hands its handle and dialect to five command workers and routes its event
 * batches to the media load sequence. Shutting down runs in two phases. The first ends what the
 * controller has under way, from readings and the load to anchor waits, volume updates, previews,
 * movement and position work, and then invalidates the decoder domain. The second needs an engine
 * handle: it releases the engine's callbacks and gives the session a closure that detaches the
 * workers and waits for each in turn.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

// The engine's life as the controller sees it: every command worker attached
// at start-up, and the orderly shutdown of every component before the
// engine session ends the engine.
namespace orvan {

void LibMPVPlaybackController::initializeEngine()
{
    // The attach callback holds a plain this and so relies on a living controller, while the event
    // callback holds a weak reference and drops its batch once the controller is gone.
    engine_->initialize(
        [this](mpv_handle* handle, const MPVEngineDialect& dialect) {
            appFrameCommands()->attach(handle, dialect);
            movementCommands()->attach(handle, dialect);
            positionCommands()->attach(handle, dialect);
            neighbouringFrameProvider().attach(handle, dialect);
            engineDrivenMovement().restorer().commands().attach(handle, dialect);
        },
        [weak = weak_from_this()](const std::vector<MPVEventSnapshot>& events) {
            if (const auto self = weak.lock()) {
                self->mediaLoadSequence_->consumeEvents(events);
            }
        });
}

void LibMPVPlaybackController::shutdown()
{
    observationPublisher_->dropReadings();
    // Comes before forgetLoad, while the load sequence can still tell whether a recovery is under
    // way.
    mediaLoadSequence_->recordDecoderRecoveryCancellationIfNeeded("shutdown");
    // The views outlive this controller and may already serve another.
    framePublicationRouter_->releaseRenderViewCallbacks();
    mediaLoadSequence_->forgetLoad();
    stablePauseTransition_->cancelAnchorWaiters();
    stablePauseTransition_->cancel();
    observationPublisher_->stopRefresh();
    engine_->cancelVolumeUpdates();
    hardwareDecodingRestoration_->cancel();
    // This member and the three guarded below may still be null here, so shutdown tests them
    // directly.
    if (mediaSession_) {
        mediaSession_->previewGenerations().advance();
    }
    if (appDrivenMovement_) {
        appDrivenMovement_->cancelPreviews();
        appDrivenMovement_->cancel();
    }
    if (positionOperations_) {
        positionOperations_->reset();
    }
    if (engineDrivenMovement_) {
        engineDrivenMovement_->resetStartup();
    }
    decoderExecution_->invalidate();
    // Without a handle there is no engine to end, but everything above has still been cancelled.
    if (!engine_->handle()) {
        return;
    }

    engine_->releaseCallbacks();
    neighbouringFrameProvider().cancel();
    // The closure takes its own copies of the pointers and not this, so the workers stay reachable
    // for as long as it needs them.
    engine_->endWithin([neighbours = neighbouringFrameProvider_, previews = audioPreviewManager_,
                           restorer = engineDrivenMovement().restorer().sharedCommands(),
                           appFrames = appFrameCommands(), movement = movementCommands(),
                           position = positionCommands()] {
        neighbours->detachAndWait();
        previews->shutdownAndWait();
        restorer->detachAndWait();
        appFrames->detachAndWait();
        movement->detachAndWait();
        position->detachAndWait();
    });
}

} // namespace orvan
