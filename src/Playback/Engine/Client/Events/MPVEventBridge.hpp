#pragma once

#include "Platform/Threads/Queues/SerialQueue.hpp"
#include "Playback/Engine/Client/Events/MPVEventSnapshot.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvan {

// Carries the main engine handle's events to the main thread. The engine's
// wakeup callback may fire on any engine thread and must return at once, so
// it only counts the wakeup and, when no drain pass is queued or running,
// queues one; a pass empties the handle's event queue without waiting and
// hands the events the player consumes to the main thread in one batch.
// The bridge is the handle's only event reader.
class MPVEventWakeupBridge final {
public:
    using EventHandler = std::function<void(const std::vector<MPVEventSnapshot>&)>;

    // A batch is bounded so the main thread gets bounded work per turn; a
    // full batch always ends its pass with another one.
    static constexpr std::size_t batchLimit = 256;
    static constexpr const char* queueLabel = "net.vantrelske.Orvan.mpv-events";

    explicit MPVEventWakeupBridge(MPVClientAPI& api);
    // Detaches and waits for the queue, so no pass touches a handle after this.
    ~MPVEventWakeupBridge();
    MPVEventWakeupBridge(const MPVEventWakeupBridge&) = delete;
    MPVEventWakeupBridge& operator=(const MPVEventWakeupBridge&) = delete;

    // Main thread. Replaces any earlier handler; the first wakeup, not this
    // call, starts draining.
    void attach(mpv_handle* handle, EventHandler handler);

    // The C entry for mpv_set_wakeup_callback; the context is the bridge
    // (not retained: its owner keeps it alive until the callback is cleared).
    static void mpvWakeup(void* context);

    // Any thread; never blocks beyond the bridge's lock.
    void notify();

    // Main thread, never on the bridge's queue. Afterwards no pass is queued
    // or running, and batches still on their way to the main thread find no
    // handler.
    void detachAndWait();

private:
    struct State {
        std::mutex lock;
        mpv_handle* mpv = nullptr;
        bool drainPending = false;
        std::uint64_t wakeSerial = 0;
        EventHandler onEvents;
    };

    void drainEvents();
    std::vector<MPVEventSnapshot> takeEvents(mpv_handle* handle);
    void deliver(std::vector<MPVEventSnapshot> batch);
    void detach();

    MPVClientAPI& api_;
    // Shared with the batches on their way to the main thread, which hold it
    // weakly: a batch that arrives after the bridge is gone does nothing.
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    // Last member: destroyed first, so passes still queued at destruction run
    // while the rest of the bridge exists (they find no handle).
    SerialQueue queue_ { queueLabel };
};

} // namespace orvan
