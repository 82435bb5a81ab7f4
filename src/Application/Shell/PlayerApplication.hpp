#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>

class QMenu;

namespace orvan {

// Key presses while a menu with a row of its own is open: the highlighted
// row (an ArrowKeyMenuRow) is offered each press first, and a press it
// takes reaches the menu no more. Every other press, and every press while
// no such menu is open, goes on unchanged.
class TrackedMenuArrowRouting final : public QObject {
public:
    // The open menu that holds the row; set by the row as its menu opens and
    // cleared as it closes.
    QPointer<QMenu> trackedPlayerMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The program's application object: Qt's, with the tracked menu's arrow
// routing installed.
class PlayerApplication final : public QApplication {
public:
    PlayerApplication(int& argc, char** argv);
    ~PlayerApplication() override;

    // The running PlayerApplication, or null when the application object is
    // another one.
    static PlayerApplication* current();
    TrackedMenuArrowRouting& menuArrowRouting() { return routing_; }

private:
    TrackedMenuArrowRouting routing_;
};

} // namespace orvan
