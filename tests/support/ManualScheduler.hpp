#pragma once

#include "ManualClock.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace orvan::test {

// A scheduler whose time moves only by advance(): due timers run in order of
// their fire time (then of scheduling), each with the clock set to its fire
// time, so a whole timeline runs deterministically in microseconds.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(double start = 1000.0);

    const Clock& clock() const override { return clock_; }
    ManualClock& manualClock() { return clock_; }

    Timer after(double delay, std::function<void()> action) override;
    Timer every(double interval, std::function<void()> action) override;

    // Moves time forward by the given seconds, running every timer that falls
    // due on the way, timers scheduled meanwhile included.
    void advance(double seconds);
    void advanceTo(double time);
    // Runs the timers due now (those scheduled with a delay of 0, say).
    void runDue() { advanceTo(clock_.now()); }

    // Active timers still waiting to fire.
    std::size_t pendingCount() const;
    // The fire time of the earliest pending timer, or a negative value.
    double nextFireTime() const;

private:
    struct Entry {
        std::weak_ptr<detail::TimerState> state;
        std::function<void()> action;
        double interval = 0; // 0 for one-shot timers
        // A repeating timer's n-th fire is at origin + n·interval, so long
        // runs do not drift by accumulated rounding.
        double origin = 0;
        std::uint64_t fires = 0;
    };
    using Key = std::pair<double, std::uint64_t>;

    Timer schedule(double fireTime, double interval, std::function<void()> action);
    static double nextFire(const Entry& entry) { return entry.origin + static_cast<double>(entry.fires + 1) * entry.interval; }
    void prune() const;

    ManualClock clock_;
    std::uint64_t nextSequence_ = 0;
    mutable std::map<Key, Entry> entries_;
};

} // namespace orvan::test
