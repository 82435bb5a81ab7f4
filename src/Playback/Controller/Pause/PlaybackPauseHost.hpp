#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/Positioning/PlaybackPositionAuthority.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"

#include <optional>

namespace orvan {

class PositionOperations;

// What the pause executor asks of the playback it pauses and plays: the
// components made on first use, the steps of other owners it takes part in,
// the teardowns that span the playback, and what the window hears. Main
// thread only.
class PlaybackPauseHost {
public:
    virtual ~PlaybackPauseHost() = default;

    // Made when missing; every load replaces the media session.
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual PositionOperations& positionOperations() = 0;
    // Null until something asked for them: no position operation runs.
    virtual PositionOperations* madePositionOperations() = 0;
    // Where the playback stands now, as the transport projects it.
    virtual PlaybackPositionProjection positionProjection() = 0;
    virtual InternalPlaybackState internalPlaybackState() = 0;

    // The engine's decoder pipeline is no longer one to continue.
    virtual void dropEnginePipeline() = 0;
    // App-driven movement ends, with the frames it asked for.
    virtual void stopAppDrivenMovement() = 0;
    virtual void scheduleHardwareDecodingRestoration() = 0;
    virtual void cancelHardwareDecodingRestoration() = 0;
    // Tracking is left by its own operation, into the state requested.
    virtual PlaybackPositionAuthority finishTracking(bool resumePlayback, const PlaybackTransportAnchor& anchor) = 0;
    // The playhead's sample of the engine's clock.
    virtual void observeEnginePresentation(std::optional<double> position, double rate, double at,
        std::optional<bool> engineIsPaused)
        = 0;
    // Who owns the playback, for the trace of a resume from the positions.
    virtual PlaybackTraceOwnershipContext traceOwnershipContext(double position, double stablePosition) = 0;

    virtual void publishState() = 0;
    virtual void publishDiagnostics() = 0;
    // What the user sees, or the scrubbing, changed.
    virtual void operationStateDidChange() = 0;
    // The window hears of what the user sees, and of every stable anchor.
    virtual void userFacingStateChanged(UserFacingPlaybackState state) = 0;
    virtual void stableAnchorEstablished(double position) = 0;
};

} // namespace orvan
