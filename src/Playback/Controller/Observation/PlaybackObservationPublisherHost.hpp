#pragma once

namespace orvan {

// What the observation publisher asks of the playback it observes: the
// prepared picture a reading lets it report, and what the window measures.
// Main thread only.
class PlaybackObservationPublisherHost {
public:
    virtual ~PlaybackObservationPublisherHost() = default;

    // The prepared picture, reported once its size is known.
    virtual void reportPreparedVideoFrameIfPossible() = 0;
    // How far the drawn playhead lags its target, as the window measures it;
    // 1 without a window.
    virtual double playheadTargetLag() = 0;
};

} // namespace orvan
