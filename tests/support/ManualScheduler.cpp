/*
 * Keeps timers in a map ordered by fire time and then by sequence number, and runs them when a
 * test moves the clock. Each entry refers weakly to the state its Timer holds, so cancelled timers
 * stay in the map until advanceTo skips them or prune removes them.
 */
#include "ManualScheduler.hpp"

#include <cmath>

namespace orvan::test {

ManualScheduler::ManualScheduler(double start)
    : clock_(start)
{
}

Timer ManualScheduler::after(double delay, std::function<void()> action)
{
    if (!std::isfinite(delay) || delay < 0)
        delay = 0;
    return schedule(clock_.now() + delay, 0, std::move(action));
}

Timer ManualScheduler::every(double interval, std::function<void()> action)
{
    // An interval of 0 would fall due again at the same instant and keep advanceTo from ending, so
    // an empty Timer is returned instead.
    if (!std::isfinite(interval) || interval <= 0)
        return Timer();
    return schedule(clock_.now() + interval, interval, std::move(action));
}

Timer ManualScheduler::schedule(double fireTime, double interval, std::function<void()> action)
{
    auto state = std::make_shared<detail::TimerState>();
    entries_.emplace(Key { fireTime, nextSequence_++ }, Entry { state, std::move(action), interval, clock_.now(), 0 });
    return Timer(std::move(state));
}

void ManualScheduler::advance(double seconds)
{
    advanceTo(clock_.now() + seconds);
}

void ManualScheduler::advanceTo(double time)
{
    for (;;) {
        // The earliest entry is looked up afresh each round, so a timer added by an action still
        // runs if due: advancing 5 from 1000, one firing at 1002 may add one for 1003.
        if (entries_.empty() || entries_.begin()->first.first > time)
            break;
        auto node = entries_.extract(entries_.begin());
        const double fireTime = node.key().first;
        Entry entry = std::move(node.mapped());
        auto state = entry.state.lock();
        if (!state || !state->active)
            continue;
        if (fireTime > clock_.now())
            clock_.set(fireTime);
        if (entry.interval > 0) {
            auto action = entry.action;
            ++entry.fires;
            // With origin 1000 and interval 2, the first fire at 1002 raises fires to 1, giving
            // 1000 + 2 × 2 = 1004. The entry is requeued before its action runs, so the action
            // sees its own timer pending and can cancel it.
            const double next = nextFire(entry);
            entries_.emplace(Key { next, nextSequence_++ }, std::move(entry));
            action();
        } else {
            state->active = false;
            entry.action();
        }
    }
    if (time > clock_.now())
        clock_.set(time);
}

void ManualScheduler::prune() const
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto state = it->second.state.lock();
        if (!state || !state->active)
            it = entries_.erase(it);
        else
            ++it;
    }
}

std::size_t ManualScheduler::pendingCount() const
{
    prune();
    return entries_.size();
}

double ManualScheduler::nextFireTime() const
{
    prune();
    return entries_.empty() ? -1.0 : entries_.begin()->first.first;
}

} // namespace orvan::test
