#pragma once

#include "Platform/Scheduler.hpp"
#include "Rendering/FrameRenderQueue.hpp"

#include <memory>
#include <string>

class QThread;

namespace orvan {

class SerialQueue;

// The render queue of a frame pipeline: one thread of its own. Delays are
// timed by the given scheduler (main-thread timers), whose expiry queues the
// task here.
class SerialFrameRenderQueue final : public FrameRenderQueue {
public:
    static constexpr const char* label = "net.vantrelske.Orvan.projection-render";

    explicit SerialFrameRenderQueue(Scheduler& scheduler = MainThreadScheduler::shared());
    // Safe on any thread, the queue's own included (its last task may be the
    // one that drops the pipeline).
    ~SerialFrameRenderQueue() override;

    void async(std::function<void()> task) override;
    void asyncAfter(double delay, std::function<void()> task) override;
    void sync(const std::function<void()>& task) override;
    bool isCurrent() const override;

    // The queue's thread as Qt knows it, for giving it an OpenGL context.
    QThread* thread();

private:
    struct Timers;

    std::unique_ptr<SerialQueue> queue_;
    Scheduler& scheduler_;
    // Main thread only; shared so that a delayed task outliving the queue
    // finds it gone.
    std::shared_ptr<Timers> timers_;
};

} // namespace orvan
