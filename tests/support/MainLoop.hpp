#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace orvan::test {

// Turns the main loop until the condition holds; false after `timeout`
// seconds. For waits on real windows, buses and engines only.
inline bool runMainUntil(const std::function<bool()>& condition, double timeout = 30)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeout * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace orvan::test
