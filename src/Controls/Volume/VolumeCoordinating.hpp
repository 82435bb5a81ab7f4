#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <QRectF>

#include <cstdint>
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
    // A playback set up with the stored volume: unmuting at 0 returns to
    // it, and to at least 1.
    virtual void restore(double volume) = 0;
    // Motions the display tick drives; none before the first one starts.
    virtual KeyboardContinuousMotion* keyboardMotion() = 0;
    virtual GestureContinuousMotion* gestureMotion() = 0;
    // Stops every volume motion without a last commit and hides the
    // indicators at once.
    virtual void cancelAndHide() = 0;

    // The volume keys (Up +1, Down −1): a key goes down, goes up, becomes
    // its group's active key again (after begin, the motion goes continuous
    // at once), the modifiers change while it is held, or the Mute key ends
    // whichever runs.
    virtual void beginKeyboardAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers) = 0;
    virtual void endKeyboardAdjustment(std::uint16_t keyCode) = 0;
    virtual void beginContinuousKeyboardAdjustment() = 0;
    virtual void modifiersChanged(KeyModifierFlags modifiers) = 0;
    virtual void endActiveKeyboardAdjustment() = 0;
    // The Mute key down (after toggleMute) and up: the indicator stays
    // while it is held.
    virtual void beginMuteKeyHold() = 0;
    virtual void endMuteKeyHold() = 0;

    // The menu's volume commands: one step up or down, mute on or off.
    virtual void increase() = 0;
    virtual void decrease() = 0;
    virtual void toggleMute() = 0;

    // A vertical scroll on the video, as a volume change (positive is
    // louder); ended once the scroll has finished.
    virtual void handleGesture(double change, bool ended) = 0;
    // Whether the vertical scroll gesture changes the volume; the toggle
    // stores the switch.
    virtual bool isGestureEnabled() const = 0;
    virtual void toggleGestureEnabled() = 0;
};

} // namespace orvan
