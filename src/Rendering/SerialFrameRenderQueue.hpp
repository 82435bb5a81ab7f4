#pragma once

#include "Rendering/FrameRenderQueue.hpp"

#include <memory>
#include <string>

class QThread;

namespace orvan {

class SerialQueue;

// The render queue of a frame pipeline: one thread of its own, which also
// times the delayed tasks, so a busy main thread never holds up rendering.
class SerialFrameRenderQueue final : public FrameRenderQueue {
public:
    static constexpr const char* label = "net.vantrelske.Orvan.projection-render";

    SerialFrameRenderQueue();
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
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace orvan
