// The program's asynchronous-wait idiom, proven on a small waiter: a result, a
// time limit and a cancellation race, and exactly one of them completes.
#include "ManualScheduler.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvan {
namespace {

enum class WaitOutcome { delivered,
    timedOut,
    cancelled };

class ExampleWaiter {
public:
    explicit ExampleWaiter(Scheduler& scheduler)
        : scheduler_(scheduler)
    {
    }

    // The timer, the cancellation handler and pending_ each hold a copy of one continuation, and
    // whichever resumes it first decides the outcome. A second wait would overwrite all three
    // members, so a waiter serves one wait at a time.
    void wait(double timeout, CancellationToken token, std::function<void(WaitOutcome)> completion)
    {
        Continuation<WaitOutcome> continuation(std::move(completion));
        pending_ = continuation;
        timer_ = scheduler_.after(timeout, [this, continuation] { finish(continuation, WaitOutcome::timedOut); });
        // Registered after the timer is set, because a token already cancelled runs its handler at
        // once, and finish must then find a timer to cancel.
        registration_ = token.onCancel([this, continuation] { finish(continuation, WaitOutcome::cancelled); });
    }

    void deliver() { finish(pending_, WaitOutcome::delivered); }

private:
    // Taken by value, so that releasing the timer and the registration, which captured copies,
    // leaves this one intact. A loser gets false from resume and touches nothing.
    void finish(Continuation<WaitOutcome> continuation, WaitOutcome outcome)
    {
        if (continuation.resume(outcome)) {
            timer_.cancel();
            registration_.reset();
        }
    }

    Scheduler& scheduler_;
    Continuation<WaitOutcome> pending_;
    Timer timer_;
    CancellationRegistration registration_;
};

struct Race {
    const char* name;
    double deliverAt; // negative: never
    double cancelAt; // negative: never
    WaitOutcome expected;
};

// GoogleTest finds this by argument lookup and prints the name in place of raw bytes.
void PrintTo(const Race& race, std::ostream* out) { *out << race.name; }

class AsyncWaitRace : public ::testing::TestWithParam<Race> { };

TEST_P(AsyncWaitRace, CompletesExactlyOnceWithWhateverComesFirst)
{
    const Race race = GetParam();
    test::ManualScheduler scheduler(0);
    CancellationSource source;
    ExampleWaiter waiter(scheduler);
    std::vector<WaitOutcome> outcomes;
    waiter.wait(1.0, source.token(), [&](WaitOutcome outcome) { outcomes.push_back(outcome); });

    Timer deliver, cancel;
    if (race.deliverAt >= 0)
        deliver = scheduler.after(race.deliverAt, [&] { waiter.deliver(); });
    if (race.cancelAt >= 0)
        cancel = scheduler.after(race.cancelAt, [&] { source.cancel(); });
    // Runs past the latest time in the table, 3.0, so the losers get their chance too: in
    // "resultFirst" the cancellation at 0.7 follows the delivery at 0.5 and must add no outcome.
    scheduler.advance(5);

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front(), race.expected);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the losing timers are released";
}

INSTANTIATE_TEST_SUITE_P(Races, AsyncWaitRace,
    ::testing::Values(
        Race { "resultFirst", 0.5, 0.7, WaitOutcome::delivered },
        Race { "cancelFirst", 0.7, 0.5, WaitOutcome::cancelled },
        Race { "timeoutFirst", 2.0, 3.0, WaitOutcome::timedOut },
        Race { "nothingButTime", -1, -1, WaitOutcome::timedOut }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cancellation, HandlersRunOnceAndLateRegistrationsRunAtOnce)
{
    CancellationSource source;
    int runs = 0;
    auto kept = source.token().onCancel([&] { ++runs; });
    {
        // Its registration ends with this block, before the cancel; had the handler survived, runs
        // would be 101.
        auto dropped = source.token().onCancel([&] { runs += 100; });
    }
    EXPECT_FALSE(source.token().isCancelled());
    source.cancel();
    source.cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(source.token().isCancelled());

    auto late = source.token().onCancel([&] { runs += 10; });
    // The earlier 1 plus 10: the late handler ran inside onCancel itself.
    EXPECT_EQ(runs, 11);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(Cancellation, TokensAreSafeToCheckFromOtherThreads)
{
    CancellationSource source;
    auto token = source.token();
    std::thread worker([token] {
        while (!token.isCancelled())
            std::this_thread::yield();
    });
    source.cancel();
    // Returns only once the worker has seen the cancellation, so a token that never showed it
    // would hang the test here.
    worker.join();
    SUCCEED();
}

} // namespace
} // namespace orvan
