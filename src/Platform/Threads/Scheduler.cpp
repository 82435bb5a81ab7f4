/*
 * Wraps a QTimer in a movable handle that owns a small shared state. The timer's callback holds
 * that state weakly, so once the handle is gone a late timeout finds nothing to act on. Cancelling
 * and the firing of a one-shot timer both clear the active flag and leave the QTimer to
 * deleteLater; whichever comes first keeps the other from doing it again.
 */
#include "Platform/Threads/Scheduler.hpp"

#include <QTimer>

#include <chrono>
#include <cmath>
#include <utility>

namespace orvan {

Timer::Timer(std::shared_ptr<detail::TimerState> state)
    : state_(std::move(state))
{
}

Timer::Timer(Timer&& other) noexcept
    : state_(std::move(other.state_))
{
}

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

Timer::~Timer()
{
    cancel();
}

void Timer::cancel()
{
    if (!state_)
        return;
    // Moved out first, so a cancel reached again from within the release finds an empty handle and
    // returns.
    auto state = std::move(state_);
    if (!state->active)
        return;
    state->active = false;
    if (auto release = std::move(state->release))
        release();
}

bool Timer::isActive() const
{
    return state_ && state_->active;
}

namespace {

std::chrono::milliseconds milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    // 24 days are 2,073,600,000 ms, just under the largest 32-bit int, 2,147,483,647.
    constexpr double limit = 24.0 * 24 * 3600; // QTimer holds an int of milliseconds
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::min(seconds, limit) * 1000.0)));
}

Timer start(std::chrono::milliseconds interval, bool repeating, std::function<void()> action)
{
    auto state = std::make_shared<detail::TimerState>();
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    std::weak_ptr<detail::TimerState> weak = state;
    QObject::connect(timer, &QTimer::timeout, timer, [weak, repeating, timer, action = std::move(action)] {
        auto alive = weak.lock();
        if (!alive || !alive->active)
            return;
        if (!repeating) {
            // Cleared before the action runs, so the action sees its timer as inactive and may
            // drop or reassign the handle without a second release.
            alive->active = false;
            alive->release = nullptr;
            // The timer is still emitting its signal here, so its deletion is left to the event
            // loop.
            timer->deleteLater();
        }
        action();
    });
    state->release = [timer] {
        timer->stop();
        timer->deleteLater();
    };
    timer->start();
    return Timer(std::move(state));
}

} // namespace

const Clock& MainThreadScheduler::clock() const
{
    return SystemClock::shared();
}

Timer MainThreadScheduler::after(double delay, std::function<void()> action)
{
    return start(milliseconds(delay), false, std::move(action));
}

Timer MainThreadScheduler::every(double interval, std::function<void()> action)
{
    if (!std::isfinite(interval) || interval <= 0)
        return Timer();
    auto period = milliseconds(interval);
    // An interval of 0.0004 s rounds to 0 ms, which would make QTimer fire on every turn of the
    // loop.
    if (period.count() == 0)
        period = std::chrono::milliseconds(1);
    return start(period, true, std::move(action));
}

MainThreadScheduler& MainThreadScheduler::shared()
{
    static MainThreadScheduler scheduler;
    return scheduler;
}

} // namespace orvan
