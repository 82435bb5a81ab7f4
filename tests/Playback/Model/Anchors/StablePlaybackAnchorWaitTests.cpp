/*
 * Checks that a wait for a stable anchor resumes exactly once, whichever of the anchor, the time
 * limit, a cancellation or the coordinator's release comes first. The fixture registers
 * completions that append to a list, and the tests compare that list after establishing anchors,
 * cancelling or advancing time. Time moves only when a test advances the manual scheduler. A
 * cancellation made on another thread arrives through the Qt event loop, which the tests run by
 * hand to fix the order of events.
 */
#include "ManualScheduler.hpp"
#include "NonNumberValues.hpp"
#include "Playback/Model/Anchors/StablePlaybackAnchorWaitCoordinator.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace orvan {
namespace {

using Result = StablePlaybackAnchorWaitResult;
using WaitCoordinator = StablePlaybackAnchorWaitCoordinator;

using test::infinity;
using test::nan;

class StablePlaybackAnchorWaitTest : public ::testing::Test {
protected:
    // Each wait's resumptions, in order; a correct wait ends with exactly one.
    struct Outcomes {
        std::vector<Result> results;
    };

    // The completion shares ownership of the returned outcomes, so they can still be read after
    // the wait has ended or the coordinator is gone. A null session pointer selects the fixture's
    // own session.
    std::shared_ptr<Outcomes> wait(std::optional<double> target, double timeout,
        const CancellationToken& token = {}, const MediaSessionID* in = nullptr)
    {
        auto outcomes = std::make_shared<Outcomes>();
        waits->wait(in ? *in : session, target, timeout,
            WaitCoordinator::Completion([outcomes](Result result) { outcomes->results.push_back(result); }),
            token);
        return outcomes;
    }

    StablePlaybackAnchor anchorAt(double position) const { return { session, 1, position, 5 }; }

    static std::vector<Result> once(Result result) { return { result }; }

    // Must stay declared above the coordinator, which is built on it: members are destroyed in
    // reverse order, so the scheduler outlives the coordinator.
    test::ManualScheduler scheduler;
    const MediaSessionID session { Uuid::random() };
    // Held by pointer so that a test can destroy the coordinator while waits are still pending.
    std::unique_ptr<WaitCoordinator> waits = std::make_unique<WaitCoordinator>(scheduler);
};

TEST_F(StablePlaybackAnchorWaitTest, AnAnchorSatisfiesWaitsOfItsSessionWithinTheTolerance)
{
    const MediaSessionID otherSession(Uuid::random());
    auto near = wait(10.0, 5);
    auto tooFar = wait(9.99, 5); // 0.36 from the anchor below
    auto anywhere = wait(std::nullopt, 5);
    auto elsewhere = wait(std::nullopt, 5, {}, &otherSession);
    // No distance to NaN compares as within the tolerance, so this wait can end only by its time
    // limit or a cancellation.
    auto nanTarget = wait(nan, 5);

    // 10.35 is within 0.35 of the target 10.0, and a wait without a target takes any position. The
    // other three waits stay registered.
    waits->establish(anchorAt(10.35));
    EXPECT_EQ(near->results, once(Result::established));
    EXPECT_EQ(anywhere->results, once(Result::established));
    EXPECT_TRUE(tooFar->results.empty());
    EXPECT_TRUE(elsewhere->results.empty());
    EXPECT_TRUE(nanTarget->results.empty());
    EXPECT_EQ(waits->pendingCount(), 3u);

    // The ones left keep waiting for a later anchor or their time limit.
    waits->establish(anchorAt(9.64));
    // 9.64 lies 0.35 below the target 9.99, so the tolerance works in both directions.
    EXPECT_EQ(tooFar->results, once(Result::established));
    scheduler.advance(5);
    EXPECT_EQ(elsewhere->results, once(Result::timedOut));
    EXPECT_EQ(nanTarget->results, once(Result::timedOut));
    // The second anchor and the elapsed limit both came after this wait had ended and must not add
    // a result.
    EXPECT_EQ(near->results, once(Result::established));
    EXPECT_EQ(waits->pendingCount(), 0u);

    // The tolerance is inclusive: these two lie exactly 0.35 apart.
    auto atTheEdge = wait(0.0, 5);
    waits->establish(anchorAt(0.35));
    EXPECT_EQ(atTheEdge->results, once(Result::established));
}

TEST_F(StablePlaybackAnchorWaitTest, ZeroNegativeAndNaNLimitsTimeOutOnTheNextTurn)
{
    // None of these is a usable duration, yet each goes through the scheduler instead of resuming
    // inside wait(). The caller can therefore finish its own set-up before the completion runs.
    for (double timeout : { 0.0, -1.0, -infinity, nan }) {
        SCOPED_TRACE(timeout);
        auto outcome = wait(std::nullopt, timeout);
        EXPECT_TRUE(outcome->results.empty()) << "never inside the call";
        scheduler.runDue();
        EXPECT_EQ(outcome->results, once(Result::timedOut));

        // An anchor established before that turn wins, and the timer stays quiet.
        auto beaten = wait(std::nullopt, timeout);
        waits->establish(anchorAt(1));
        scheduler.runDue();
        EXPECT_EQ(beaten->results, once(Result::established));
    }
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(StablePlaybackAnchorWaitTest, APositiveLimitTimesOutWhenItRunsOut)
{
    auto outcome = wait(4.0, 1.5);
    scheduler.advance(1.49);
    EXPECT_TRUE(outcome->results.empty());
    scheduler.advance(0.01);
    EXPECT_EQ(outcome->results, once(Result::timedOut));
    // This anchor is exactly on target but comes too late, since the timeout has already removed
    // the wait.
    waits->establish(anchorAt(4));
    EXPECT_EQ(outcome->results, once(Result::timedOut));
}

TEST_F(StablePlaybackAnchorWaitTest, InfiniteLimitWaitsWithoutATimerAndHugeLimitsAreCut)
{
    auto unbounded = wait(std::nullopt, infinity);
    // An infinite limit schedules nothing at all, so even a huge step of time leaves the wait
    // pending.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(1e9);
    EXPECT_TRUE(unbounded->results.empty());
    waits->establish(anchorAt(2));
    EXPECT_EQ(unbounded->results, once(Result::established));

    const double start = scheduler.now();
    auto huge = wait(std::nullopt, 1e300);
    // The limit of 1e300 is cut to the maximum and counted from the current time, which the step
    // above has already moved far from zero.
    EXPECT_DOUBLE_EQ(scheduler.nextFireTime(), start + WaitCoordinator::maximumTimeout);
    scheduler.advance(WaitCoordinator::maximumTimeout);
    EXPECT_EQ(huge->results, once(Result::timedOut));
}

TEST_F(StablePlaybackAnchorWaitTest, AnAlreadyCancelledTokenEndsTheWaitAtOnce)
{
    auto registered = wait(std::nullopt, 10);
    CancellationSource source;
    source.cancel();
    auto outcome = wait(std::nullopt, 10, source.token());
    // Unlike a timeout, this result comes before wait() returns. Nothing is registered for it: the
    // one wait and the one timer counted below belong to the earlier call.
    EXPECT_EQ(outcome->results, once(Result::cancelled));
    EXPECT_EQ(waits->pendingCount(), 1u);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_TRUE(registered->results.empty());
}

TEST_F(StablePlaybackAnchorWaitTest, CancellingTheTokenEndsTheWaitOnce)
{
    CancellationSource source;
    auto outcome = wait(3.0, 10, source.token());
    auto bystander = wait(3.0, 10);
    // Cancelling on the main thread takes effect without running the event loop.
    source.cancel();
    EXPECT_EQ(outcome->results, once(Result::cancelled));
    EXPECT_EQ(waits->pendingCount(), 1u);

    waits->establish(anchorAt(3));
    scheduler.advance(10);
    EXPECT_EQ(outcome->results, once(Result::cancelled));
    EXPECT_EQ(bystander->results, once(Result::established));
}

TEST_F(StablePlaybackAnchorWaitTest, CancelFromAnotherThreadThenEstablishResumesOnce)
{
    CancellationSource first;
    CancellationSource second;
    auto establishedFirst = wait(std::nullopt, 10, first.token());
    // The target of 7.0 keeps this wait out of reach of the anchor at 20 that ends the other one.
    auto cancelledFirst = wait(7.0, 10, second.token());

    // The first token's cancellation reaches the main thread only after the
    // anchor: the anchor wins and the late cancellation finds nothing.
    std::thread([&first] { first.cancel(); }).join();
    waits->establish(anchorAt(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(establishedFirst->results, once(Result::established));

    // The second's arrives first: cancelled, and the anchor finds nothing.
    std::thread([&second] { second.cancel(); }).join();
    // Running the event loop before the anchor is what lets the cancellation win; in the other
    // order the anchor at 7 would satisfy the wait.
    QCoreApplication::processEvents();
    waits->establish(anchorAt(7));
    scheduler.advance(10);
    EXPECT_EQ(cancelledFirst->results, once(Result::cancelled));
    EXPECT_EQ(waits->pendingCount(), 0u);
}

TEST_F(StablePlaybackAnchorWaitTest, CancelAllAndReleaseEndEveryWaitAsCancelled)
{
    auto a = wait(std::nullopt, 10);
    auto b = wait(1.0, infinity);
    waits->cancelAll();
    EXPECT_EQ(a->results, once(Result::cancelled));
    EXPECT_EQ(b->results, once(Result::cancelled));
    // The finite wait had a timer, and cancelling must take it out of the scheduler too.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    CancellationSource source;
    auto c = wait(std::nullopt, 10, source.token());
    waits.reset();
    EXPECT_EQ(c->results, once(Result::cancelled));
    source.cancel(); // the registration went with the coordinator
    QCoreApplication::processEvents();
    // Goes past the old limit to show that no timer outlived the coordinator.
    scheduler.advance(10);
    EXPECT_EQ(c->results, once(Result::cancelled));
}

TEST_F(StablePlaybackAnchorWaitTest, ACompletionThatEndsOtherWaitsStillResumesEachOnce)
{
    std::vector<Result> second;
    // This completion calls back into the coordinator while establish() is still handing out
    // results, so the set of waits changes under it.
    waits->wait(session, std::nullopt, 10, WaitCoordinator::Completion([this](Result) { waits->cancelAll(); }));
    waits->wait(session, std::nullopt, 10,
        WaitCoordinator::Completion([&second](Result result) { second.push_back(result); }));
    waits->establish(anchorAt(1));
    // The anchor suits both waits, but the first to resume cancels the second before its turn. The
    // second must then end as cancelled and not be established as well.
    EXPECT_EQ(second, once(Result::cancelled));
    EXPECT_EQ(waits->pendingCount(), 0u);
}

} // namespace
} // namespace orvan
