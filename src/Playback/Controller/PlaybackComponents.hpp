#pragma once

#include <memory>

namespace orvan {

class AppDrivenMovement;
class EngineDrivenStartup;
class MPVHardwareDecodingRestoration;
class MPVPlaybackCommandWorker;
class PlaybackMediaSession;
class PlaybackObservationPublisher;
class PlaybackPauseExecutor;
class PositionOperations;

// The playback's components that are made on first use, and the owners made
// after the ones that reach them, as every owner of the controller reaches
// them. Main thread only.
class PlaybackComponents {
public:
    virtual ~PlaybackComponents() = default;

    // Made when missing; every load replaces the media session.
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual PositionOperations& positionOperations() = 0;
    virtual const std::shared_ptr<AppDrivenMovement>& appDrivenMovement() = 0;
    virtual EngineDrivenStartup& engineStartup() = 0;
    virtual const std::shared_ptr<MPVPlaybackCommandWorker>& movementCommands() = 0;

    // Null until something asked for them: where asking must not make them.
    virtual PlaybackMediaSession* madeMediaSession() = 0;
    virtual PositionOperations* madePositionOperations() = 0;
    virtual AppDrivenMovement* madeAppDrivenMovement() = 0;

    // Made once the controller is owned, after the owners that reach them,
    // and there whenever an owner's work does: pause and play requests,
    // anchors and pause corrections; the published state, the diagnostics
    // and the engine's readings; the restoration of hardware decoding.
    virtual PlaybackPauseExecutor& pauseExecutor() = 0;
    virtual PlaybackObservationPublisher& observationPublisher() = 0;
    virtual MPVHardwareDecodingRestoration& hardwareDecodingRestoration() = 0;
};

} // namespace orvan
