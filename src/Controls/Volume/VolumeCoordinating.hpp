#pragma once

#include "Playback/Model/PlaybackState.hpp"

#include <QRectF>

#include <functional>

namespace orvan {

class GestureContinuousMotion;
class KeyboardContinuousMotion;
class VolumeIndicatorView;

// The volume of every live playback and its two indicators, on the main
// window and on the projection. Main thread only.
class VolumeCoordinating {
public:
    virtual ~VolumeCoordinating() = default;

    virtual VolumeIndicatorView& mainIndicatorView() = 0;
    virtual VolumeIndicatorView& projectionIndicatorView() = 0;
    // Installed by the window: whether a projection shows now, and a layout
    // request for the projection's indicator.
    virtual void setProjectionIsActive(std::function<bool()> query) = 0;
    virtual void setLayoutProjectionIndicator(std::function<void()> layout) = 0;

    // Places the main indicator in the bounds, at rest.
    virtual void layout(const QRectF& bounds) = 0;
    // A published state: its volume and mute flag.
    virtual void observe(const PlaybackState& state) = 0;
    // The projection's indicator takes the main one's volume, mute state
    // and visibility, and is laid out.
    virtual void synchronizeProjectionIndicator() = 0;
    virtual double lastNonzeroVolume() const = 0;
    virtual void setLastNonzeroVolume(double volume) = 0;
    // Motions the display tick drives.
    virtual KeyboardContinuousMotion* keyboardMotion() = 0;
    virtual GestureContinuousMotion* gestureMotion() = 0;
    // Stops every volume motion and hides the indicators at once.
    virtual void cancelAndHide() = 0;

    // The menu's volume commands: one step up or down, mute on or off.
    virtual void increase() = 0;
    virtual void decrease() = 0;
    virtual void toggleMute() = 0;
    // A vertical scroll of the gesture coordinator: the change on the 0 to
    // 100 scale, and whether the gesture ends with it. The end is reported
    // through the window's gesture-ended connection.
    virtual void handleGesture(double change, bool ended) = 0;
    // Whether the vertical scroll gesture changes the volume.
    virtual bool isGestureEnabled() const = 0;
    virtual void setGestureEnabled(bool enabled) = 0;
};

} // namespace orvan
