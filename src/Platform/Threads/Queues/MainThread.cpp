/*
 * Hands work to the thread that owns the application object through a queued call on it, and tells
 * whether the caller is already there.
 */
#include "Platform/Threads/Queues/MainThread.hpp"

#include <QCoreApplication>
#include <QThread>

namespace orvan::MainThread {

void post(std::function<void()> task)
{
    auto* application = QCoreApplication::instance();
    if (!application || !task)
        return;
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

bool isCurrent()
{
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace orvan::MainThread
