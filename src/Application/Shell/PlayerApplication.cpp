/*
 * Puts a filter on the application object, which sees each event before its receiver does, so that
 * a widget row inside an open menu can take a key press the menu would otherwise handle itself.
 */
#include "Application/Shell/PlayerApplication.hpp"

#include "Window/Views/ArrowKeyMenuRow.hpp"

#include <QKeyEvent>
#include <QMenu>
#include <QWidgetAction>

namespace orvan {

bool TrackedMenuArrowRouting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !trackedPlayerMenu || watched != trackedPlayerMenu.data()
        || !trackedPlayerMenu->isVisible())
        return false;
    auto* highlighted = qobject_cast<QWidgetAction*>(trackedPlayerMenu->activeAction());
    // With nothing highlighted, or a plain action, row stays null and the press goes on to the
    // menu.
    auto* row = highlighted ? dynamic_cast<ArrowKeyMenuRow*>(highlighted->defaultWidget()) : nullptr;
    return row && row->handleArrow(*static_cast<QKeyEvent*>(event));
}

PlayerApplication::PlayerApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    installEventFilter(&routing_);
}

PlayerApplication::~PlayerApplication()
{
    removeEventFilter(&routing_);
}

PlayerApplication* PlayerApplication::current()
{
    return dynamic_cast<PlayerApplication*>(QCoreApplication::instance());
}

} // namespace orvan
