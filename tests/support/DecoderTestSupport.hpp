#pragma once

#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

namespace orvan::test {

// Lets everything already queued on the domain run, then delivers what it
// posted to the main thread.
inline void drain(MPVDecoderExecutionDomain& domain)
{
    domain.queue().sync([] {});
    QCoreApplication::processEvents();
}

// Turns the main loop until the condition holds; false after `timeout`
// seconds. For waits on the real engine only.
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
