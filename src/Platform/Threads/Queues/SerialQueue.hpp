#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace orvan {

// One thread that runs tasks one at a time, in the order they were queued,
// from any number of producers. Destroying the queue runs what is already
// queued, then joins the thread.
class SerialQueue final {
public:
    // The label names the queue in logs and traces; the thread gets a
    // shortened form of it (a Linux thread name holds 15 characters).
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> task);
    // Queues the task once the delay has passed, timed on the queue's own
    // thread, so no other thread's event loop can hold it up. Delayed tasks
    // not yet due when the queue is destroyed never run.
    void asyncAfter(std::chrono::steady_clock::duration delay, std::function<void()> task);

    // Runs the task on the queue behind everything already queued and returns
    // its result. Called on the queue itself it runs the task inline instead
    // of waiting for itself forever.
    template <class Task>
    std::invoke_result_t<Task> sync(Task&& task)
    {
        using Result = std::invoke_result_t<Task>;
        if (isCurrent())
            return task();
        std::packaged_task<Result()> packaged(std::forward<Task>(task));
        auto future = packaged.get_future();
        enqueue([&packaged] { packaged(); });
        return future.get();
    }

    // Whether the calling thread is this queue's thread.
    bool isCurrent() const;

    // The thread name used for a label: its last dot-separated component, cut
    // to 15 characters.
    static std::string threadName(const std::string& label);

private:
    void enqueue(std::function<void()> task);
    void run();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    // Ordered by deadline; equal deadlines keep their order.
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orvan
