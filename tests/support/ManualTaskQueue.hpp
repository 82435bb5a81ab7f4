#pragma once

#include "Platform/Threads/Queues/TaskQueue.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace orvan::test {

// A task queue run by hand on the test's thread: tasks wait until runAll(),
// delayed tasks until the scheduler's time reaches them. A sync runs what
// waits first, as a real queue would before the task.
class ManualTaskQueue final : public TaskQueue {
public:
    explicit ManualTaskQueue(Scheduler& scheduler)
        : scheduler_(scheduler)
    {
    }

    void async(std::function<void()> task) override { pending_.push_back(std::move(task)); }
    void asyncAfter(double delay, std::function<void()> task) override
    {
        delays.push_back(delay);
        timers_.push_back(scheduler_.after(delay, [this, task = std::move(task)] { pending_.push_back(task); }));
    }
    void sync(const std::function<void()>& task) override
    {
        runAll();
        task();
    }
    bool isCurrent() const override { return false; }

    // Runs queued tasks, those they queue included, up to `limit` of them;
    // returns how many ran.
    std::size_t runAll(std::size_t limit = 1000)
    {
        std::size_t ran = 0;
        while (!pending_.empty() && ran < limit) {
            auto task = std::move(pending_.front());
            pending_.pop_front();
            task();
            ++ran;
        }
        return ran;
    }

    std::size_t pendingCount() const { return pending_.size(); }

    // The delay of every asyncAfter, in order.
    std::vector<double> delays;

private:
    Scheduler& scheduler_;
    std::deque<std::function<void()>> pending_;
    std::vector<Timer> timers_;
};

} // namespace orvan::test
