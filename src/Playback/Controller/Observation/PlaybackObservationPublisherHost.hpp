#pragma once

#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"
#include "Playback/Transport/Session/PlaybackTransitionLifecycle.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"

#include <optional>

namespace orvan {

class AppDrivenMovement;
class EngineDrivenStartup;
class PlaybackMediaSession;
class PositionOperations;

// What the observation publisher asks of the playback it observes: the
// components made on first use, where the playback stands as its owners
// derive it, the transition watchdog, and the few decisions a reading leads
// to. Main thread only.
class PlaybackObservationPublisherHost {
public:
    virtual ~PlaybackObservationPublisherHost() = default;

    // Made when missing.
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual PositionOperations& positionOperations() = 0;
    virtual EngineDrivenStartup& engineStartup() = 0;
    // Null until something asked for them.
    virtual PositionOperations* madePositionOperations() = 0;
    virtual AppDrivenMovement* madeAppDrivenMovement() = 0;

    // Where the playback stands: the internal state, the position as the
    // transport projects it (from this engine position, or the last one
    // observed), the playhead's source and the rate the transport asks for.
    virtual InternalPlaybackState internalPlaybackState() = 0;
    virtual PlaybackPositionProjection positionProjection(std::optional<double> enginePosition) = 0;
    virtual PlaybackPlayheadPresentation currentPlayheadPresentation() = 0;
    virtual double requestedTransportRate() = 0;

    // The transition watchdog: fed and judged by every refresh, fed by every
    // diagnostics snapshot.
    virtual void auditTransitionLifecycle() = 0;
    // The transition in force while a load is under way, which the watchdog
    // is fed as it is read.
    virtual std::optional<PlaybackTransitionOwnership> observeMediaTransition() = 0;
    virtual const PlaybackTransitionLifecycle& transitionLifecycle() = 0;

    // What a reading leads to: a pause at the end of the media, tracking
    // ended at the end it moved toward, and the prepared picture reported
    // once its size is known.
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    virtual void finishTracking(bool resumePlayback, const PlaybackTransportAnchor& anchor) = 0;
    virtual void reportPreparedVideoFrameIfPossible() = 0;
    // How far the drawn playhead lags its target, as the window measures it;
    // 1 without a window.
    virtual double playheadTargetLag() = 0;
};

} // namespace orvan
