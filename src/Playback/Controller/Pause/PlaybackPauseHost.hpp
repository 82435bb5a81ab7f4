#pragma once

#include "Playback/Model/Control/PlaybackMediaSession.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"

namespace orvan {

class PositionOperations;

// What the pause executor asks of the playback it pauses and plays: the
// components made on first use, the teardowns that span the playback, and
// what the window hears. Main thread only.
class PlaybackPauseHost {
public:
    virtual ~PlaybackPauseHost() = default;

    // Made when missing; every load replaces the media session.
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual PositionOperations& positionOperations() = 0;
    // Where the playback stands now, as the transport projects it.
    virtual PlaybackPositionProjection positionProjection() = 0;
    virtual InternalPlaybackState internalPlaybackState() = 0;
    // The engine's decoder pipeline is no longer one to continue.
    virtual void dropEnginePipeline() = 0;
    // App-driven movement ends, with the frames it asked for.
    virtual void stopAppDrivenMovement() = 0;
    virtual void cancelHardwareDecodingRestoration() = 0;
    virtual void publishDiagnostics() = 0;
    // The window hears of every stable anchor established.
    virtual void stableAnchorEstablished(double position) = 0;
};

} // namespace orvan
