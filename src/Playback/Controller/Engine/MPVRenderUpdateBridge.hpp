#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace orvan {

// Carries the engine's render-update callback, which arrives on an engine
// thread, onto the main loop. Every callback signals render demand at once,
// on the calling thread; the main loop is told only once per turn, with the
// newest serial, however many callbacks came in between.
class MPVRenderUpdateBridge final : public std::enable_shared_from_this<MPVRenderUpdateBridge> {
public:
    using Update = std::function<void(std::uint64_t serial)>;
    using RenderDemand = std::function<void()>;

    static std::shared_ptr<MPVRenderUpdateBridge> create() { return std::make_shared<MPVRenderUpdateBridge>(); }

    void setOnUpdate(Update onUpdate);
    void setOnRenderDemand(RenderDemand onRenderDemand);

    // The newest serial, read under the lock.
    std::uint64_t currentSerial();

    // Any thread.
    void notify();
    // Main thread: hands the newest serial to onUpdate.
    void deliverLatestToMain();

    // The engine's render-update callback; the context is the bridge.
    static void mpvRenderUpdate(void* context);

private:
    std::mutex lock_;
    std::uint64_t serial_ = 0;
    bool mainDeliveryPending_ = false;
    Update onUpdate_;
    RenderDemand onRenderDemand_;
};

} // namespace orvan
