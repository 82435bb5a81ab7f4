#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"

class QWheelEvent;

namespace orvan {

// One scroll as the player reads it: its distance in points, positive for
// a scroll to the right and a scroll down (so a wheel turned away from the
// user gives a negative y), the modifier keys, and whether the gesture is
// over with it.
struct ScrollEvent {
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    KeyModifierFlags modifiers = KeyModifierFlags::none;
    // A touchpad's finger lift or a cancelled gesture. A wheel gives no
    // phases at all: its gestures end after a quiet time.
    bool endsGesture = false;

    bool operator==(const ScrollEvent&) const = default;

    // A touchpad gives pixels; a wheel gives eighths of a degree, 120 a
    // notch, which count as 25 points each. Both are turned round, so that
    // turning the wheel away reads as scrolling up. No momentum follows a
    // finger lift on this desktop, so its end phase ends the gesture.
    static ScrollEvent from(const QWheelEvent& event);
};

} // namespace orvan
