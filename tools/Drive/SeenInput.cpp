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
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++keyRepeats;
        break;
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++keyReleases;
        break;
    case QEvent::MouseButtonRelease:
        ++buttonReleases;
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
