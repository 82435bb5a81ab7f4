#pragma once

#include <functional>

namespace orvan {

// The serial executor the frame pipeline renders on. Every libmpv render
// API call and all OpenGL work of a pipeline runs here, one task at a time.
class FrameRenderQueue {
public:
    virtual ~FrameRenderQueue() = default;

    virtual void async(std::function<void()> task) = 0;
    // Queues the task once `delay` seconds have passed, timed by the queue
    // itself (or, in tests, by the scheduler it was given).
    virtual void asyncAfter(double delay, std::function<void()> task) = 0;
    // Runs the task behind everything queued and waits for it; inline when
    // called on the queue itself.
    virtual void sync(const std::function<void()>& task) = 0;
    virtual bool isCurrent() const = 0;
};

} // namespace orvan
