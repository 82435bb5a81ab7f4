/*
 * Turns a Qt wheel event into a scroll in points, from its pixel distance if it has one, else from
 * its angle.
 */
#include "Platform/Input/ScrollEvent.hpp"

#include "Platform/Input/KeyCodes.hpp"

#include <QWheelEvent>

namespace orvan {

namespace {

constexpr double pointsPerNotch = 25;
constexpr double anglePerNotch = 120;

} // namespace

ScrollEvent ScrollEvent::from(const QWheelEvent& event)
{
    ScrollEvent scroll;
    const QPoint pixels = event.pixelDelta();
    if (!pixels.isNull()) {
        scroll.scrollingDeltaX = -pixels.x();
        scroll.scrollingDeltaY = -pixels.y();
    } else {
        const QPoint angle = event.angleDelta();
        // A notch towards the user is an angle of -120: 120 * 25 / 120 gives 25 points down, and
        // an angle of -15 keeps its fraction, 3.125.
        scroll.scrollingDeltaX = -angle.x() * pointsPerNotch / anglePerNotch;
        scroll.scrollingDeltaY = -angle.y() * pointsPerNotch / anglePerNotch;
    }
    scroll.modifiers = KeyCodes::modifierFlags(event.modifiers());
    scroll.endsGesture = event.phase() == Qt::ScrollEnd;
    return scroll;
}

} // namespace orvan
