#include "Rendering/SerialFrameRenderQueue.hpp"

#include "Platform/MainThread.hpp"
#include "Platform/SerialQueue.hpp"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cmath>

namespace orvan {

SerialFrameRenderQueue::SerialFrameRenderQueue()
    : queue_(std::make_unique<SerialQueue>(label))
{
}

SerialFrameRenderQueue::~SerialFrameRenderQueue()
{
    if (!queue_->isCurrent())
        return; // the queue runs what is queued, then joins
    // A queue cannot join itself: the main thread ends it.
    if (QCoreApplication::instance()) {
        MainThread::post([queue = std::shared_ptr<SerialQueue>(std::move(queue_))] {});
        return;
    }
    static_cast<void>(queue_.release()); // no main thread left to join it: the process is ending
}

void SerialFrameRenderQueue::async(std::function<void()> task)
{
    queue_->async(std::move(task));
}

void SerialFrameRenderQueue::asyncAfter(double delay, std::function<void()> task)
{
    const auto duration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::isfinite(delay) ? delay : 0.0));
    queue_->asyncAfter(duration, std::move(task));
}

void SerialFrameRenderQueue::sync(const std::function<void()>& task)
{
    queue_->sync([&task] { task(); });
}

bool SerialFrameRenderQueue::isCurrent() const
{
    return queue_->isCurrent();
}

QThread* SerialFrameRenderQueue::thread()
{
    return queue_->sync([] { return QThread::currentThread(); });
}

} // namespace orvan
