/*
 * Numbers render callbacks and folds a burst of them into one delivery on the main loop: notify
 * raises the serial and a pending flag under the lock, deliverLatestToMain clears the flag and
 * takes the serial it finds, and both copy their handler out so that it runs after the lock is
 * released.
 */
#include "Playback/Controller/Engine/MPVRenderUpdateBridge.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"

namespace orvan {

void MPVRenderUpdateBridge::setOnUpdate(Update onUpdate)
{
    std::lock_guard guard(lock_);
    onUpdate_ = std::move(onUpdate);
}

void MPVRenderUpdateBridge::setOnRenderDemand(RenderDemand onRenderDemand)
{
    std::lock_guard guard(lock_);
    onRenderDemand_ = std::move(onRenderDemand);
}

std::uint64_t MPVRenderUpdateBridge::currentSerial()
{
    std::lock_guard guard(lock_);
    return serial_;
}

void MPVRenderUpdateBridge::notify()
{
    std::uint64_t serial = 0;
    bool deliveryWasPending = false;
    RenderDemand demand;
    {
        std::lock_guard guard(lock_);
        serial = ++serial_;
        // The call that turns this from false to true is the one that posts. Three callbacks
        // before the main loop runs may take the serial from 4 to 7, yet one delivery is posted
        // and it reports 7.
        deliveryWasPending = std::exchange(mainDeliveryPending_, true);
        demand = onRenderDemand_;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.callbackReceived",
        [serial] { return PlaybackTraceEvent { .publicationSerial = serial }; });
    if (demand) {
        demand();
    }
    if (!deliveryWasPending) {
        MainThread::post([weak = weak_from_this()] {
            if (const auto bridge = weak.lock()) {
                bridge->deliverLatestToMain();
            }
        });
    }
}

void MPVRenderUpdateBridge::deliverLatestToMain()
{
    std::uint64_t serial = 0;
    Update update;
    {
        std::lock_guard guard(lock_);
        serial = serial_;
        // Cleared in the same locked step that reads the serial: a callback arriving later finds
        // false and posts a new delivery, so its serial is not lost.
        mainDeliveryPending_ = false;
        update = onUpdate_;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.callbackHandledOnMain",
        [serial] { return PlaybackTraceEvent { .publicationSerial = serial }; });
    if (update) {
        update(serial);
    }
}

void MPVRenderUpdateBridge::mpvRenderUpdate(void* context)
{
    if (context) {
        static_cast<MPVRenderUpdateBridge*>(context)->notify();
    }
}

} // namespace orvan
