/*
 * Asks Qt for the primary screen's rate, once the thread, the GUI application and the screen have
 * each been checked.
 */
#include "Diagnostics/Trace/Semantic/DisplayRefreshRateSource.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace orvan {

std::optional<double> PrimaryScreenRefreshRate::currentRefreshRate() const
{
    // The thread is tested first, so other threads touch no Qt object.
    if (!MainThread::isCurrent() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const auto* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->refreshRate();
}

} // namespace orvan
