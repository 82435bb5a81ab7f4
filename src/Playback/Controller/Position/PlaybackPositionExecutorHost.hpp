#pragma once

namespace orvan {

// What the position executor asks of the playback it moves, made after it:
// the transport's pause at a prepared position. Main thread only.
class PlaybackPositionExecutorHost {
public:
    virtual ~PlaybackPositionExecutorHost() = default;

    // Tracking at rate 0 reaches the prepared position: a pause there.
    virtual void pauseAtPreparedPosition(double position) = 0;
};

} // namespace orvan
