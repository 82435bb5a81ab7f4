#include "Platform/Threads/Queues/TaskQueue.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"
#include "Platform/Threads/Queues/SerialQueue.hpp"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cmath>

namespace orvan {

SerialTaskQueue::SerialTaskQueue(std::string label)
    : queue_(std::make_unique<SerialQueue>(std::move(label)))
{
}

SerialTaskQueue::~SerialTaskQueue()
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

void SerialTaskQueue::async(std::function<void()> task) { queue_->async(std::move(task)); }

void SerialTaskQueue::asyncAfter(double delay, std::function<void()> task)
{
    if (!std::isfinite(delay) || delay < 0)
        delay = 0;
    // Beyond a day the delay is as good as never, and stays within the clock's range.
    if (delay > 86400)
        delay = 86400;
    const auto duration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(delay));
    queue_->asyncAfter(duration, std::move(task));
}

void SerialTaskQueue::sync(const std::function<void()>& task) { queue_->sync(task); }

bool SerialTaskQueue::isCurrent() const { return queue_->isCurrent(); }

QThread* SerialTaskQueue::thread()
{
    return queue_->sync([] { return QThread::currentThread(); });
}

} // namespace orvan
