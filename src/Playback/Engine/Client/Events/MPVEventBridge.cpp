/*
 * Moves libmpv events from the engine's wakeup to a handler on the main thread. A wakeup queues a
 * pass, the pass polls the handle and copies what it keeps into a batch, and the posted batch
 * looks up the handler only on arrival. Handle, handler, pending flag and wake serial sit in one
 * State under one lock, which is released before the engine is read or the handler runs.
 */
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"

#include <utility>

namespace orvan {

namespace {

void traceReceived(const mpv_event& event)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "mpv.eventReceived", [&] {
        PlaybackTraceEvent record;
        if (event.reply_userdata != 0)
            record.requestID = event.reply_userdata;
        record.payload = { { "eventID", static_cast<std::int64_t>(event.event_id) }, { "error", static_cast<std::int64_t>(event.error) } };
        return record;
    });
}

} // namespace

MPVEventWakeupBridge::MPVEventWakeupBridge(MPVClientAPI& api)
    : api_(api)
{
}

MPVEventWakeupBridge::~MPVEventWakeupBridge()
{
    detach();
    queue_.sync([] {});
}

void MPVEventWakeupBridge::attach(mpv_handle* handle, EventHandler handler)
{
    std::lock_guard lock(state_->lock);
    state_->mpv = handle;
    state_->onEvents = std::move(handler);
}

void MPVEventWakeupBridge::mpvWakeup(void* context)
{
    if (context)
        static_cast<MPVEventWakeupBridge*>(context)->notify();
}

void MPVEventWakeupBridge::notify()
{
    {
        std::lock_guard lock(state_->lock);
        // Counted before the early return, so that a pass already under way can see that this
        // wakeup came.
        ++state_->wakeSerial;
        if (!state_->mpv || state_->drainPending)
            return;
        state_->drainPending = true;
    }
    // Passes run on the bridge's own queue, which the destructor empties
    // before the bridge goes away.
    queue_.async([this] { drainEvents(); });
}

void MPVEventWakeupBridge::detachAndWait()
{
    detach();
    // The empty job returns only after the jobs queued ahead of it, so a pass that was reading the
    // handle has finished with it.
    queue_.sync([] {});
}

void MPVEventWakeupBridge::detach()
{
    std::lock_guard lock(state_->lock);
    // The pending flag stays as it is: a pass still queued finds no handle, reads nothing and
    // clears the flag itself.
    state_->mpv = nullptr;
    state_->onEvents = nullptr;
    ++state_->wakeSerial;
}

void MPVEventWakeupBridge::drainEvents()
{
    mpv_handle* handle = nullptr;
    std::uint64_t passSerial = 0;
    {
        std::lock_guard lock(state_->lock);
        handle = state_->mpv;
        // Read before the events are: if this is 7 and a wakeup makes it 8 during the pass, the
        // difference asks for another pass.
        passSerial = state_->wakeSerial;
    }

    auto batch = handle ? takeEvents(handle) : std::vector<MPVEventSnapshot> {};
    // A full batch may have left events behind that no wakeup will announce.
    const bool batchIsFull = batch.size() >= batchLimit;
    if (!batch.empty())
        deliver(std::move(batch));

    {
        // A wakeup during the pass found the flag set and queued nothing; the
        // moved serial is its only trace, and it earns one more pass.
        std::lock_guard lock(state_->lock);
        // Detaching moves the serial too; the handle test keeps that from counting as a wakeup.
        const bool wokenDuringPass = state_->mpv && state_->wakeSerial != passSerial;
        if (!wokenDuringPass && !batchIsFull) {
            // Cleared under the lock that compared the serials, so a wakeup is either seen above
            // or finds the flag down and queues its own pass.
            state_->drainPending = false;
            return;
        }
    }
    queue_.async([this] { drainEvents(); });
}

std::vector<MPVEventSnapshot> MPVEventWakeupBridge::takeEvents(mpv_handle* handle)
{
    std::vector<MPVEventSnapshot> batch;
    for (;;) {
        // A timeout of 0 polls. The record lasts only until the next wait on this handle, so it is
        // traced and copied first.
        const mpv_event* event = api_.waitEvent(handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        traceReceived(*event);
        if (auto snapshot = MPVEventSnapshot::from(*event))
            batch.push_back(std::move(*snapshot));
        // The limit counts snapshots kept, not events read: 300 events of which 40 are kept make a
        // batch of 40.
        if (batch.size() >= batchLimit)
            break;
    }
    return batch;
}

void MPVEventWakeupBridge::deliver(std::vector<MPVEventSnapshot> batch)
{
    std::weak_ptr<State> weakState = state_;
    MainThread::post([weakState, batch = std::move(batch)] {
        const auto state = weakState.lock();
        if (!state)
            return;
        // Copied out so that the handler runs unlocked; it could not otherwise attach or detach
        // without locking the same mutex twice.
        EventHandler handler;
        {
            std::lock_guard lock(state->lock);
            handler = state->onEvents;
        }
        if (handler)
            handler(batch);
    });
}

} // namespace orvan
