/*
 * Keeps a map of suspended callers and ends each with one result. wait() registers a waiter with
 * an optional timer and a cancellation handler; after that, an anchor, the timer, the token or
 * cancelAll() may end it, and all of them go through complete(). Because complete() removes the
 * waiter before resuming it, whichever comes first wins and later ones find nothing. Completions
 * run synchronously and may call back in, so loops work on copied ids, not on map iterators.
 */
#include "Playback/Model/Anchors/StablePlaybackAnchorWaitCoordinator.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvan {

using Result = StablePlaybackAnchorWaitResult;

StablePlaybackAnchorWaitCoordinator::StablePlaybackAnchorWaitCoordinator(Scheduler& scheduler)
    : scheduler_(scheduler)
    , lifetime_(std::make_shared<Lifetime>(Lifetime { this }))
{
}

// The flag goes up first so that a completion resumed by cancelAll() that waits again is cancelled
// at once instead of registered. Dropping the lifetime makes cancellations still queued from other
// threads do nothing.
StablePlaybackAnchorWaitCoordinator::~StablePlaybackAnchorWaitCoordinator()
{
    isShuttingDown_ = true;
    lifetime_.reset();
    cancelAll();
}

std::optional<double> StablePlaybackAnchorWaitCoordinator::effectiveTimeout(double timeout)
{
    // Tested before infinity, so negative infinity also becomes 0 rather than no limit. As an
    // example, 700000 seconds passes both tests and is cut to 604800.
    if (std::isnan(timeout) || timeout <= 0) {
        return 0.0;
    }
    if (std::isinf(timeout)) {
        return std::nullopt;
    }
    if (timeout > maximumTimeout) {
        return maximumTimeout;
    }
    return timeout;
}

void StablePlaybackAnchorWaitCoordinator::wait(const MediaSessionID& mediaSessionID, std::optional<double> target,
    double timeout, Completion completion,
    const CancellationToken& cancellation)
{
    if (isShuttingDown_ || cancellation.isCancelled()) {
        completion.resume(Result::cancelled);
        return;
    }
    const Uuid id = Uuid::random();
    Waiter waiter { mediaSessionID, target, std::move(completion), nextOrder_++ };
    if (const auto limit = effectiveTimeout(timeout)) {
        // The timer captures this directly, relying on complete() to cancel it; the destructor
        // completes every waiter left.
        waiter.timeout = scheduler_.after(*limit, [this, id] { complete(id, Result::timedOut); });
    }
    waiters_.emplace(id, std::move(waiter));

    // Registered last: a token cancelled since the check above calls the
    // handler inside onCancel(), which must find the waiter to end it.
    CancellationRegistration registration
        = cancellation.onCancel([weak = std::weak_ptr<Lifetime>(lifetime_), id] {
              if (MainThread::isCurrent()) {
                  if (auto lifetime = weak.lock()) {
                      lifetime->owner->complete(id, Result::cancelled);
                  }
                  return;
              }
              // The weak pointer is locked only once back on the main thread, where the
              // coordinator is also destroyed, so the owner cannot vanish between the check and
              // the call.
              MainThread::post([weak, id] {
                  if (auto lifetime = weak.lock()) {
                      lifetime->owner->complete(id, Result::cancelled);
                  }
              });
          });
    // The waiter is already gone if the handler ran inside onCancel(); the registration is then
    // simply dropped.
    if (auto it = waiters_.find(id); it != waiters_.end()) {
        it->second.cancellation = std::move(registration);
    }
}

// The session must match even without a target. With target 10.0, an anchor at 10.3 satisfies the
// wait and one at 10.4 does not.
bool StablePlaybackAnchorWaitCoordinator::satisfies(const Waiter& waiter, const StablePlaybackAnchor& anchor)
{
    if (!(waiter.mediaSessionID == anchor.mediaSessionID)) {
        return false;
    }
    // A target that is not a number is never near anything.
    return !waiter.target || std::fabs(*waiter.target - anchor.position) <= targetTolerance;
}

std::vector<Uuid> StablePlaybackAnchorWaitCoordinator::idsInOrder(
    const std::function<bool(const Waiter&)>& select) const
{
    std::vector<std::pair<std::uint64_t, Uuid>> selected;
    for (const auto& [id, waiter] : waiters_) {
        if (select(waiter)) {
            selected.emplace_back(waiter.order, id);
        }
    }
    std::sort(selected.begin(), selected.end(),
        [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<Uuid> ids;
    ids.reserve(selected.size());
    for (const auto& entry : selected) {
        ids.push_back(entry.second);
    }
    return ids;
}

void StablePlaybackAnchorWaitCoordinator::establish(const StablePlaybackAnchor& anchor)
{
    // A resumed caller may wait again, or end other waits, from its
    // completion; ids already ended are skipped by complete().
    for (const Uuid& id : idsInOrder([&anchor](const Waiter& waiter) { return satisfies(waiter, anchor); })) {
        complete(id, Result::established);
    }
}

void StablePlaybackAnchorWaitCoordinator::cancelAll()
{
    // The ids are fixed before the first completion runs, so a wait registered by one of those
    // completions is not cancelled here.
    for (const Uuid& id : idsInOrder([](const Waiter&) { return true; })) {
        complete(id, Result::cancelled);
    }
}

void StablePlaybackAnchorWaitCoordinator::complete(const Uuid& id, StablePlaybackAnchorWaitResult result)
{
    auto it = waiters_.find(id);
    if (it == waiters_.end()) {
        return;
    }
    Waiter waiter = std::move(it->second);
    waiters_.erase(it);
    waiter.timeout.cancel();
    waiter.cancellation.reset();
    waiter.completion.resume(result);
}

} // namespace orvan
