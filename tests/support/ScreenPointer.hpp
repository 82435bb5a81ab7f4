#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QWindow>

// Qt's own entry for mouse input from the window system, which QTest uses.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
    Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace orvan::test {

// The pointer as the window system reports it: at screen positions (to a
// fraction of a pixel, as a display of pixel ratio 2 reports them), with
// event times of its own, so presses close in time and place make double
// clicks, and the view under the pointer (or the one holding the grab) gets
// each event.
class ScreenPointer {
public:
    explicit ScreenPointer(QWindow& window)
        : window_(window)
    {
        // Far from any earlier pointer's events, so nothing pairs up with them.
        time_ = (nextStart() += 1000000);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        held_ |= button;
        send(at, button, QEvent::MouseButtonPress);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        held_ &= ~button;
        send(at, button, QEvent::MouseButtonRelease);
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        press(at, button);
        release(at, button);
    }
    void moveTo(QPointF at) { send(at, Qt::NoButton, QEvent::MouseMove); }
    // A press, a drag in the given number of steps to travel away from it,
    // and the release; the step callback runs after each move.
    template <class Step>
    void drag(QPoint from, QPoint travel, int steps, Step&& step)
    {
        press(from);
        for (int index = 1; index <= steps; ++index) {
            moveTo(from + travel * index / steps);
            step(index);
        }
        release(from + travel);
    }
    void drag(QPoint from, QPoint travel, int steps = 5)
    {
        drag(from, travel, steps, [](int) {});
    }
    // Long enough that the next press starts a new click.
    void pause() { time_ += 5000; }

private:
    static unsigned long& nextStart()
    {
        static unsigned long start = 0;
        return start;
    }
    void send(QPointF at, Qt::MouseButton button, QEvent::Type type)
    {
        qt_handleMouseEvent(&window_, window_.mapFromGlobal(at), at, held_, button, type, {},
            static_cast<int>(time_ += 10));
        QCoreApplication::processEvents();
    }

    QWindow& window_;
    unsigned long time_ = 0;
    Qt::MouseButtons held_;
};

} // namespace orvan::test
