/*
 * Counts the key, button, wheel and leave events bound for a QWindow, and keeps the last pointer
 * position, so that a driver can wait for input it sent to arrive. The filter runs before delivery
 * and returns false throughout, so it withholds nothing from the windows.
 */
#include "SeenInput.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace orvan::tools {

bool SeenInput::eventFilter(QObject* watched, QEvent* event)
{
    if (!qobject_cast<QWindow*>(watched))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // With detectable auto-repeat the server's repeats are presses of a
        // key that is down, which Qt does not mark.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Insertion fails while the scan code is still held: press, press, release of one key
        // counts one press, one repeat and one release.
        if (key->isAutoRepeat() || !keysDown_.insert(key->nativeScanCode()).second)
            ++keyRepeats;
        else
            ++keyPresses;
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            keysDown_.erase(key->nativeScanCode());
            ++keyReleases;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        ++buttonReleases;
        break;
    case QEvent::Wheel:
        ++wheels;
        break;
    case QEvent::Leave:
        ++leaves;
        break;
    case QEvent::MouseMove:
        lastMove = static_cast<QMouseEvent*>(event)->globalPosition();
        break;
    default:
        break;
    }
    return false;
}

} // namespace orvan::tools
