/*
 * Checks timers on two schedulers: a manual one, whose clock moves when a test advances it, and
 * the main thread's, which needs the Qt event loop to turn. A timer lives as long as the handle
 * returned for it, so the tests keep handles in locals even where they never read them again.
 * Callbacks count or record the clock, and the expectations compare those with the times asked
 * for.
 */
#include "ManualScheduler.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::ManualScheduler;

TEST(ManualScheduler, RunsAMinuteOfTimersInOrderWithTheClockAtEachFireTime)
{
    ManualScheduler scheduler(0);
    int frames = 0;
    double lastFrameTime = -1;
    bool clockAtFireTime = true;
    auto display = scheduler.every(1.0 / 60, [&] {
        ++frames;
        lastFrameTime = scheduler.now();
    });
    int polls = 0;
    auto poll = scheduler.every(0.1, [&] {
        ++polls;
        // polls is already incremented, so the third call expects the clock at 0.3; the tolerance
        // absorbs rounding in the sums.
        if (std::abs(scheduler.now() - 0.1 * polls) > 1e-9)
            clockAtFireTime = false;
    });
    std::vector<std::string> order;
    // Both timers fall due at 30.5, and the tie is settled by the order of scheduling.
    auto late = scheduler.after(30.5, [&] { order.push_back("late"); });
    auto early = scheduler.after(30.5, [&] { order.push_back("early-scheduled-second"); });

    scheduler.advance(60);

    // 60 seconds at 1/60 give 3600 firings, the last at the very end of the advance, so a timer
    // due exactly then still fires.
    EXPECT_EQ(frames, 3600);
    EXPECT_EQ(polls, 600);
    EXPECT_TRUE(clockAtFireTime);
    EXPECT_NEAR(lastFrameTime, 60.0, 1e-6);
    EXPECT_EQ(order, (std::vector<std::string> { "late", "early-scheduled-second" }));
    EXPECT_DOUBLE_EQ(scheduler.now(), 60);
    EXPECT_FALSE(late.isActive());
    EXPECT_TRUE(display.isActive());
}

TEST(ManualScheduler, CancelledOrDestroyedTimersNeverFire)
{
    ManualScheduler scheduler(0);
    int fired = 0;
    auto cancelled = scheduler.after(1, [&] { ++fired; });
    cancelled.cancel();
    {
        auto dropped = scheduler.after(1, [&] { ++fired; });
    }
    Timer reassigned = scheduler.after(1, [&] { ++fired; });
    // Assigning over a live handle cancels its timer as destruction does. Of the four timers
    // scheduled, this one alone is left, giving 10.
    reassigned = scheduler.after(2, [&] { fired += 10; });
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    scheduler.advance(5);
    EXPECT_EQ(fired, 10);
}

TEST(ManualScheduler, TimersScheduledWhileRunningFallDueInTheSameAdvance)
{
    ManualScheduler scheduler(0);
    std::vector<double> times;
    // Declared outside the callback because a handle local to it would be destroyed on return,
    // cancelling the timer before 1.5.
    Timer second;
    auto first = scheduler.after(1, [&] {
        times.push_back(scheduler.now());
        second = scheduler.after(0.5, [&] { times.push_back(scheduler.now()); });
    });
    Timer repeating;
    repeating = scheduler.every(1, [&] {
        times.push_back(scheduler.now() + 100);
        repeating.cancel(); // a repeating timer may stop itself
    });
    scheduler.advance(2);
    // Both timers fire at 1 in scheduling order, then the nested one at 1.5. A repeat that
    // survived its own cancel would add 102 at time 2.
    EXPECT_EQ(times, (std::vector<double> { 1, 101, 1.5 }));
}

TEST(ManualScheduler, RefusesIntervalsThatWouldNeverEnd)
{
    ManualScheduler scheduler(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double interval : { 0.0, -1.0, nan, std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(scheduler.every(interval, [] {}).isActive()) << interval;
    int fired = 0;
    // A negative or NaN delay is accepted, unlike such an interval, and counts as due at once,
    // though it still waits for runDue.
    auto negative = scheduler.after(-3, [&] { ++fired; });
    auto notANumber = scheduler.after(nan, [&] { ++fired; });
    EXPECT_EQ(fired, 0) << "a timer never fires inside the call that schedules it";
    scheduler.runDue();
    EXPECT_EQ(fired, 2);
}

TEST(MainThreadScheduler, FiresOnTheEventLoopAndStopsWhenCancelled)
{
    auto& scheduler = MainThreadScheduler::shared();
    int once = 0;
    int repeats = 0;
    auto oneShot = scheduler.after(0.001, [&] { ++once; });
    auto repeating = scheduler.every(0.001, [&] { ++repeats; });
    // Adds 100 so that a wrong firing cannot be mistaken for the one-shot's single count.
    auto cancelled = scheduler.after(0.001, [&] { once += 100; });
    cancelled.cancel();
    EXPECT_EQ(once, 0);

    QElapsedTimer limit;
    limit.start();
    // Each turn blocks for at most 50 ms and the loop gives up after 10 seconds, so a timer that
    // never fires fails the test instead of hanging it.
    while ((once == 0 || repeats < 3) && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(once, 1);
    EXPECT_GE(repeats, 3);
    EXPECT_FALSE(oneShot.isActive());

    repeating.cancel();
    const int stoppedAt = repeats;
    QElapsedTimer quiet;
    quiet.start();
    // Twenty milliseconds would hold many firings of a 1 ms timer that was still running.
    while (quiet.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(repeats, stoppedAt);
}

} // namespace
} // namespace orvan
