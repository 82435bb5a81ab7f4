#pragma once

namespace orvan {

// Clicks on the video toggle play and pause; a double click takes a
// pending or applied toggle back. Main thread only.
class VideoClickPlaybackCoordinating {
public:
    virtual ~VideoClickPlaybackCoordinating() = default;

    virtual void begin() = 0;
    virtual void doubleClick() = 0;
    // A double-click candidate became a drag.
    virtual void abandonDoubleClickCandidate() = 0;
    // Drops a pending toggle that no longer matches the playback.
    virtual void reconcile() = 0;
    // Drops a pending toggle without performing it.
    virtual void cancel() = 0;
};

} // namespace orvan
