#pragma once

#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/StablePlaybackAnchorWaitResult.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvan {

// Callers that must not go on before the pause has settled (the automated
// diagnostics, the stable pause transition) wait here for an anchor near a
// position. Every wait ends exactly once, on the main thread: established,
// timed out, or cancelled (by its token, by cancelAll() or by the
// coordinator going away). Main thread only, except that a wait's token may
// be cancelled from any thread.
class StablePlaybackAnchorWaitCoordinator final {
public:
    using Completion = Continuation<StablePlaybackAnchorWaitResult>;

    // An anchor at most this far from a waiter's target satisfies it.
    static constexpr double targetTolerance = 0.35;
    // Longer time limits are cut to this, so no timer is asked for a delay it
    // cannot hold; a week is beyond any wait the program makes.
    static constexpr double maximumTimeout = 7 * 24 * 3600.0;

    // The scheduler is not owned and must outlive the coordinator.
    explicit StablePlaybackAnchorWaitCoordinator(Scheduler& scheduler);
    // Waits still registered end as cancelled, so none is left suspended.
    ~StablePlaybackAnchorWaitCoordinator();
    StablePlaybackAnchorWaitCoordinator(const StablePlaybackAnchorWaitCoordinator&) = delete;
    StablePlaybackAnchorWaitCoordinator& operator=(const StablePlaybackAnchorWaitCoordinator&) = delete;

    // Waits for an anchor of the media session, near the target when one is
    // given. The time limit is in seconds: negative or not a number counts as
    // 0 (the wait times out on a later turn unless an anchor comes first),
    // infinity waits without a limit. A token that is already cancelled ends
    // the wait at once, in this call, and registers nothing.
    void wait(const MediaSessionID& mediaSessionID, std::optional<double> target, double timeout,
        Completion completion, const CancellationToken& cancellation = {});

    // Ends, as established, every wait that this anchor satisfies; the
    // others keep waiting.
    void establish(const StablePlaybackAnchor& anchor);
    // Ends every wait as cancelled.
    void cancelAll();

    std::size_t pendingCount() const { return waiters_.size(); }

private:
    struct Waiter {
        MediaSessionID mediaSessionID;
        std::optional<double> target;
        Completion completion;
        std::uint64_t order; // registration order, so resumptions follow it
        Timer timeout {};
        CancellationRegistration cancellation {};
    };
    // Lets work posted from other threads find out whether the coordinator
    // still exists when it runs.
    struct Lifetime {
        StablePlaybackAnchorWaitCoordinator* owner;
    };

    static bool satisfies(const Waiter& waiter, const StablePlaybackAnchor& anchor);
    // The limit to arm a timer with; absent for no limit.
    static std::optional<double> effectiveTimeout(double timeout);

    // Removes the waiter and resumes it; nothing when it has already ended.
    void complete(const Uuid& id, StablePlaybackAnchorWaitResult result);
    // The ids of the selected waiters, in registration order.
    std::vector<Uuid> idsInOrder(const std::function<bool(const Waiter&)>& select) const;

    Scheduler& scheduler_;
    std::unordered_map<Uuid, Waiter> waiters_;
    std::uint64_t nextOrder_ = 0;
    bool isShuttingDown_ = false;
    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace orvan
