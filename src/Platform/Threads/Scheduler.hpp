#pragma once

#include "Platform/Threads/Clock.hpp"

#include <functional>
#include <memory>

namespace orvan {

namespace detail {
struct TimerState {
    bool active = true;
    // Set by the scheduler that owns the timer: frees what it holds for it.
    std::function<void()> release;
};
} // namespace detail

// A scheduled one-shot or repeating action. The handle owns the schedule:
// destroying or reassigning it cancels the action, so a component that keeps
// its timers as members can never be called back after it is gone.
// Main thread only, like the Scheduler that made it.
class Timer final {
public:
    Timer() = default;
    explicit Timer(std::shared_ptr<detail::TimerState> state);
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void cancel();
    // True until the timer is cancelled or, for a one-shot timer, has fired.
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerState> state_;
};

// One-shot and repeating timers on the main thread, with the clock they run on.
//
// Asynchronous waits. Wherever a component waits for something (an anchor, a
// settlement, a reply) with a time limit, it follows one idiom:
//   - the wait is a member that takes a completion callback (a
//     Continuation<Result>, see Continuation.hpp) and, where the caller may
//     give up, a CancellationToken;
//   - the waiter keeps a Timer from this Scheduler for the time limit and a
//     CancellationRegistration for the token;
//   - the completion runs exactly once, on the main thread: with the result,
//     with the timed-out result when the Timer fires, or with the cancelled
//     result when the token is cancelled; whichever comes first drops the
//     other two.
// Tests drive the whole timeline with ManualScheduler, in microseconds.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual const Clock& clock() const = 0;
    double now() const { return clock().now(); }

    // Runs the action once, after the delay in seconds. A negative or
    // non-finite delay counts as 0: the action runs on a later turn of the
    // main loop, never inside this call.
    [[nodiscard]] virtual Timer after(double delay, std::function<void()> action) = 0;

    // Runs the action every interval seconds, the first time one interval from
    // now. An interval that is not finite and positive schedules nothing: the
    // returned timer is inactive.
    [[nodiscard]] virtual Timer every(double interval, std::function<void()> action) = 0;
};

// Qt's event loop: QTimer on the main thread, with SystemClock.
class MainThreadScheduler final : public Scheduler {
public:
    const Clock& clock() const override;
    Timer after(double delay, std::function<void()> action) override;
    Timer every(double interval, std::function<void()> action) override;

    static MainThreadScheduler& shared();
};

} // namespace orvan
