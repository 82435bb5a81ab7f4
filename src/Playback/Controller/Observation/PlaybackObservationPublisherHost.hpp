#pragma once

#include "Playback/Model/UserFacingPlaybackState.hpp"

namespace orvan {

// What the observation publisher asks of the playback it observes: the few
// decisions a reading leads to, and what the window measures. Main thread
// only.
class PlaybackObservationPublisherHost {
public:
    virtual ~PlaybackObservationPublisherHost() = default;

    // What a reading leads to: a pause at the end of the media, and the
    // prepared picture reported once its size is known.
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    virtual void reportPreparedVideoFrameIfPossible() = 0;
    // How far the drawn playhead lags its target, as the window measures it;
    // 1 without a window.
    virtual double playheadTargetLag() = 0;
};

} // namespace orvan
