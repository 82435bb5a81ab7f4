#pragma once

namespace orvan {

class GestureContinuousMotion;
struct ScrollEvent;

// Scroll gestures over the video: scrubbing on one axis, volume on the
// other. Main thread only.
class PlayerGestureCoordinating {
public:
    virtual ~PlayerGestureCoordinating() = default;

    // False when the scroll is not the player's (no media, a media
    // transition), so it goes on.
    virtual bool handleScroll(const ScrollEvent& event) = 0;
    // Ends any gesture interaction at once.
    virtual void cancel() = 0;
    // The scrub motion of a horizontal gesture while one runs.
    virtual GestureContinuousMotion* scrubMotion() = 0;
    // The gesture's axis is open again (the volume gesture ended).
    virtual void clearActiveAxis() = 0;
    // Whether the horizontal scroll gesture seeks.
    virtual bool isPlaybackControlEnabled() const = 0;
    virtual void setPlaybackControlEnabled(bool enabled) = 0;
};

} // namespace orvan
