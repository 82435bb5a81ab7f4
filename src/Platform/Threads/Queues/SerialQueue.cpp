/*
 * Producers put tasks into a first-in, first-out list or a map ordered by deadline, both under one
 * mutex, and wake a single worker thread. The worker moves delayed tasks that are due to the back
 * of the list, then takes the front one and runs it with the mutex released, so a task may queue
 * more work here. Destruction sets the stop flag, and the worker empties the list before it ends.
 */
#include "Platform/Threads/Queues/SerialQueue.hpp"

#include <algorithm>
#include <pthread.h>
#include <utility>

namespace orvan {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
{
    // Started in the body, when the members the loop reads are already constructed.
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), threadName(label_).c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    if (task)
        enqueue(std::move(task));
}

void SerialQueue::asyncAfter(std::chrono::steady_clock::duration delay, std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(mutex_);
        delayed_.emplace(std::chrono::steady_clock::now() + std::max(delay, std::chrono::steady_clock::duration::zero()),
            std::move(task));
    }
    // The new deadline may be earlier than the one the worker sleeps towards, so it has to choose
    // its wait again.
    wake_.notify_one();
}

void SerialQueue::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

std::string SerialQueue::threadName(const std::string& label)
{
    // "app.decoder" gives "decoder"; a label that ends in a dot would give nothing, so it is used
    // whole.
    const auto dot = label.rfind('.');
    std::string name = dot == std::string::npos ? label : label.substr(dot + 1);
    if (name.empty())
        name = label;
    return name.substr(0, 15);
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                // Due delayed tasks join the queue behind what is there.
                const auto now = std::chrono::steady_clock::now();
                while (!delayed_.empty() && delayed_.begin()->first <= now) {
                    tasks_.push_back(std::move(delayed_.begin()->second));
                    delayed_.erase(delayed_.begin());
                }
                if (!tasks_.empty() || stopping_)
                    break;
                if (delayed_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_until(lock, delayed_.begin()->first);
            }
            // The wait ends without a task only when stopping.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace orvan
