#pragma once

#include <functional>
#include <memory>
#include <string>

class QThread;

namespace orvan {

class SerialQueue;

// A serial executor a component keeps its state on. Components take it
// injected, so tests run every task and every delay by hand.
class TaskQueue {
public:
    virtual ~TaskQueue() = default;

    virtual void async(std::function<void()> task) = 0;
    // Queues the task once `delay` seconds have passed (a negative or
    // non-finite delay counts as 0).
    virtual void asyncAfter(double delay, std::function<void()> task) = 0;
    // Runs the task behind everything queued and waits for it; inline when
    // called on the queue itself.
    virtual void sync(const std::function<void()>& task) = 0;
    virtual bool isCurrent() const = 0;
};

// A thread of its own, which also times the delayed tasks.
class SerialTaskQueue final : public TaskQueue {
public:
    explicit SerialTaskQueue(std::string label);
    // Safe on any thread, the queue's own included (its last task may be the
    // one that drops the queue's owner).
    ~SerialTaskQueue() override;

    void async(std::function<void()> task) override;
    void asyncAfter(double delay, std::function<void()> task) override;
    void sync(const std::function<void()>& task) override;
    bool isCurrent() const override;

    // The queue's thread as Qt knows it, for giving it an OpenGL context.
    QThread* thread();

private:
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace orvan
