#include "Rendering/SerialFrameRenderQueue.hpp"

#include "Platform/MainThread.hpp"
#include "Platform/SerialQueue.hpp"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <vector>

namespace orvan {

struct SerialFrameRenderQueue::Timers {
    std::vector<Timer> pending;
    // Weak: a timer that fires after the queue is gone queues nothing.
    SerialQueue* queue = nullptr;
};

SerialFrameRenderQueue::SerialFrameRenderQueue(Scheduler& scheduler)
    : queue_(std::make_unique<SerialQueue>(label))
    , scheduler_(scheduler)
    , timers_(std::make_shared<Timers>())
{
    timers_->queue = queue_.get();
}

SerialFrameRenderQueue::~SerialFrameRenderQueue()
{
    if (MainThread::isCurrent()) {
        timers_->queue = nullptr;
        timers_->pending.clear();
        return; // the queue runs what is queued, then joins
    }
    // Timers belong to the main thread, and a queue cannot join itself:
    // both are ended there.
    if (QCoreApplication::instance()) {
        MainThread::post([timers = std::move(timers_), queue = std::shared_ptr<SerialQueue>(std::move(queue_))] {
            timers->queue = nullptr;
            timers->pending.clear();
        });
        return;
    }
    if (queue_ && queue_->isCurrent())
        static_cast<void>(queue_.release()); // no main thread left to join it: the process is ending
}

void SerialFrameRenderQueue::async(std::function<void()> task)
{
    queue_->async(std::move(task));
}

void SerialFrameRenderQueue::asyncAfter(double delay, std::function<void()> task)
{
    std::weak_ptr<Timers> weak = timers_;
    auto* scheduler = &scheduler_;
    MainThread::post([weak, scheduler, delay, task = std::move(task)]() mutable {
        auto timers = weak.lock();
        if (!timers || !timers->queue)
            return;
        std::erase_if(timers->pending, [](const Timer& timer) { return !timer.isActive(); });
        timers->pending.push_back(scheduler->after(delay, [weak, task = std::move(task)] {
            if (auto alive = weak.lock(); alive && alive->queue)
                alive->queue->async(task);
        }));
    });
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
