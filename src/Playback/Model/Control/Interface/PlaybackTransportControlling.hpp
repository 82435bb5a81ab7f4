#pragma once

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/PlaybackPositionAuthority.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <optional>

namespace orvan {

// The transport role of a playback: its published state, play and pause,
// the preferred speed, tracking, single-frame steps and the waits for the
// pause to rest on a stable anchor. Main thread only; see
// PlaybackControlling for the whole interface.
class PlaybackTransportControlling {
public:
    // How far from the waited-for position a stable anchor may settle.
    static constexpr double stableAnchorTolerance = 0.35;

    virtual ~PlaybackTransportControlling() = default;

    virtual PlaybackState state() const = 0;
    // 1 until load() or setSpeed() sets it.
    virtual double preferredSpeed() const = 0;
    // Absent when not tracking.
    virtual std::optional<double> selectedTrackingRate() const = 0;
    virtual UserFacingPlaybackState userFacingPlaybackState() const = 0;
    virtual bool hasPendingFrameSteps() const = 0;
    virtual std::optional<PlaybackMovementRegime> movementRegime() const = 0;
    virtual std::optional<MediaSessionID> playbackMediaSessionID() const = 0;

    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    virtual void setPaused(bool paused) = 0;
    // Without a trace source the implementation labels the step from its
    // own state.
    virtual void stepFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource)
        = 0;
    virtual void setSpeed(double rate) = 0;
    virtual void setTrackingRate(double rate) = 0;
    virtual void rebaseTracking(double position) = 0;
    virtual PlaybackPositionAuthority endTracking(double position, bool resumePlayback) = 0;
    virtual void stopTracking(bool paused) = 0;

    // Completes on the main thread, never inside this call: true once the
    // playback rests on a stable anchor within stableAnchorTolerance of the
    // position, false when the wait times out (or, where the implementation
    // honours it, when the token is cancelled first). Any number of waits
    // may be outstanding.
    virtual void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation = {})
        = 0;
    // The same for an anchor at any position.
    virtual void waitForStablePlaybackAnchor(Continuation<bool> completion,
        const CancellationToken& cancellation = {})
        = 0;
};

// Conveniences that always run as written, through the members.
inline void stepForward(PlaybackTransportControlling& playback)
{
    playback.stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
}

inline void stepBackward(PlaybackTransportControlling& playback)
{
    playback.stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
}

} // namespace orvan
