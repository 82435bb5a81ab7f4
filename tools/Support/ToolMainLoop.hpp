#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QWidget;

namespace orvan::tools {

// Turns the main loop until the condition holds: true then, false once
// `seconds` of real time have passed first. `eachTurn` runs after every turn.
// A tool waits on what it watches, never in a plain sleep, and the loop
// sleeps until an event comes (or 5 ms pass, to look at the condition
// again) instead of spinning, so the engine's threads keep every core.
// Needs only the core library, so that the benchmarks' bare programs can
// share it.
inline bool runMainLoopUntil(const std::function<bool()>& condition, double seconds,
    const std::function<void()>& eachTurn = {})
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > seconds * 1000)
            return false;
        QTimer wake;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (eachTurn)
            eachTurn();
    }
    return true;
}

// Shows the widget at width × height and waits until its window is exposed.
bool showExposed(QWidget& widget, int width, int height, double seconds = 10);

} // namespace orvan::tools
