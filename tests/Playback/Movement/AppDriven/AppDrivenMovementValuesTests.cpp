/*
 * Checks the plain values that app-driven movement is built on: a clock that derives a position
 * from an anchor, a start time and a rate, a queue with one slot for frame requests, and the
 * choice of a frame strategy. Clock readings and strategy choices are tables of inputs and
 * expected results. The queue tests lead a request from beginNext through settled to complete or
 * cancel, with the request ID deciding whether a settlement or completion counts. No engine runs
 * here; the decoder domain only supplies the tickets that evidence carries.
 */
#include "NonNumberValues.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementClock.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequestQueue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvan;

namespace {

using test::nan;

TEST(AppDrivenMovementClock, ReadsClampedToTheMedia)
{
    struct Case {
        AppDrivenMovementClock clock;
        double now;
        double expected;
    };
    // The clock takes anchor, start time, rate and duration. In the first row 1.5 s at rate 2 add
    // 3 to the anchor 5, giving 8. Results are held between 0 and the duration, so 5 - 4 * 100
    // reads 0. A time that is not a number reads the anchor, and an anchor that is not a number
    // reads 0.
    const Case cases[] = {
        { { 5, 100, 2, 10 }, 101.5, 8 },
        { { 5, 100, -4, 10 }, 101, 1 },
        { { 5, 100, 2, 10 }, 90, 5 }, // before startedAt: the anchor
        { { 5, 100, 2, 10 }, nan, 5 },
        { { 5, 100, 0, 10 }, 1e6, 5 },
        { { -3, 0, 0, 10 }, 1, 0 },
        { { 12, 0, 0, 10 }, 1, 10 },
        { { 5, 100, -4, 10 }, 200, 0 },
        { { 5, 100, 4, 10 }, 200, 10 },
        { { 5, 0, 1, -1 }, 1, 0 }, // a negative duration is stored as 0
        { { nan, 0, 1, 10 }, 1, 0 },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.clock.position(entry.now), entry.expected)
            << entry.clock.anchor << " " << entry.clock.rate << " at " << entry.now;
    }
    EXPECT_EQ(AppDrivenMovementClock(5, 0, 1, -1).duration, 0);
    EXPECT_EQ(AppDrivenMovementClock(12, 0, 0, 10).anchor, 12); // stored unclamped
}

TEST(AppDrivenMovementClock, RebaseKeepsThePositionAndSetPositionKeepsTheRate)
{
    AppDrivenMovementClock clock(5, 100, 2, 10);
    // The position at the moment of the change becomes the new anchor: 5 + 1 * 2 = 7 at time 101.
    // From there the new rate applies, so two seconds later the clock reads 7 - 2 = 5 without a
    // jump.
    clock.rebase(101, -1);
    EXPECT_EQ(clock, AppDrivenMovementClock(7, 101, -1, 10));
    EXPECT_EQ(clock.position(103), 5);

    // Earlier than startedAt: the (clamped) anchor stays, rate and time change.
    AppDrivenMovementClock early(12, 100, 1, 10);
    early.rebase(50, 3);
    EXPECT_EQ(early, AppDrivenMovementClock(10, 50, 3, 10));

    // Unlike the constructor, setPosition clamps what it stores: -2 becomes 0, 20 becomes the
    // duration 10, and a value that is not a number becomes 0. The rate -1 from the rebase above
    // stays.
    clock.setPosition(-2, 110);
    EXPECT_EQ(clock, AppDrivenMovementClock(0, 110, -1, 10));
    clock.setPosition(20, 111);
    EXPECT_EQ(clock.anchor, 10);
    clock.setPosition(nan, 112);
    EXPECT_EQ(clock.anchor, 0);
}

class AppDrivenMovementFrameRequestQueueTest : public ::testing::Test {
protected:
    // Each call makes a new media session ID, so two requests have different tokens even when
    // their targets are equal.
    static AppDrivenMovementFrameRequest request(double target)
    {
        return { PreviewOperationToken(MediaSessionID(Uuid::random()), TransportGeneration(3), PreviewGeneration(4)),
            target };
    }
    // The ticket takes the domain's current revision. Nothing in these tests invalidates the
    // domain, so evidence built twice for the same target compares equal.
    MPVDecoderFrameEvidence evidence(double target) const
    {
        return { .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
            .commandID = 1,
            .command = MPVDecoderFrameEvidence::Seek { target, true },
            .paused = true,
            .settledEnginePosition = target };
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    AppDrivenMovementFrameRequestQueue queue;
};

TEST_F(AppDrivenMovementFrameRequestQueueTest, HoldsOneRequestThroughSettlementToCompletion)
{
    const auto first = request(1);
    EXPECT_FALSE(queue.inFlightValue());
    EXPECT_EQ(queue.beginNext(1, first), first);
    EXPECT_EQ(queue.beginNext(2, request(2)), std::nullopt); // no backlog
    EXPECT_EQ(queue.inFlightValue(), first);
    EXPECT_EQ(queue.inFlightRequestID(), 1u);
    EXPECT_FALSE(queue.evidence());

    // Settlement is taken only under the ID in flight, and only once.
    EXPECT_FALSE(queue.settled(2, evidence(1)));
    EXPECT_TRUE(queue.settled(1, evidence(1)));
    EXPECT_FALSE(queue.settled(1, evidence(9))); // the first evidence stays
    EXPECT_EQ(queue.evidence(), evidence(1));
    // Settling does not free the slot. The request stays in flight with its evidence, and a new
    // one is refused until complete is called with the matching ID.
    EXPECT_EQ(queue.inFlightValue(), first);
    EXPECT_EQ(queue.beginNext(3, request(3)), std::nullopt);

    queue.complete(2); // stale
    EXPECT_EQ(queue.inFlightRequestID(), 1u);
    queue.complete(1);
    EXPECT_FALSE(queue.inFlightRequestID());
    EXPECT_FALSE(queue.evidence());
}

TEST_F(AppDrivenMovementFrameRequestQueueTest, CompletesOrCancelsBeforeSettlement)
{
    queue.beginNext(5, request(1));
    // Completion does not need a settlement first. Once the slot is free, a late settlement for
    // the same ID is refused.
    queue.complete(5);
    EXPECT_FALSE(queue.inFlightValue());
    EXPECT_FALSE(queue.settled(5, evidence(1)));

    queue.beginNext(6, request(2));
    queue.settled(6, evidence(2));
    // Cancel takes no ID: it drops whatever is in flight, here a request that has already settled,
    // and the next beginNext is accepted.
    queue.cancel();
    EXPECT_FALSE(queue.inFlightValue());
    EXPECT_EQ(queue.beginNext(7, request(3))->target, 3);
}

TEST(AppDrivenMovementFrameStrategy, FirstMatchingRuleWins)
{
    using S = AppDrivenMovementFrameStrategy;
    struct Case {
        const char* name;
        AppDrivenMovementFrameStrategyInputs inputs;
        S expected;
    };
    // Several rows satisfy more than one rule, which is what fixes the order. A decoded preview
    // wins over a retained candidate, a retained candidate turns a backward request from a
    // keyframe seek into an exact one, and three recent failures rule out the fragment that two
    // still allow. Going forward, a distance of zero or one that is not a number gives an exact
    // seek.
    const Case cases[] = {
        { "decoded preview first", { .rate = -4, .hasRetainedCandidate = true, .allowsDecodedPreview = true },
            S::decodedPreview },
        { "backward keyframes", { .rate = -4, .targetDistance = 0.4 }, S::keyframeSeek },
        { "backward retained candidate", { .rate = -4, .hasRetainedCandidate = true }, S::exactSeek },
        { "forward retained candidate", { .rate = 16, .targetDistance = 0.4, .hasRetainedCandidate = true },
            S::retainedCandidate },
        { "recent failures", { .rate = 16, .targetDistance = 0.4, .recentFailureCount = 3 }, S::exactSeek },
        { "two failures still fragment", { .rate = 16, .targetDistance = 0.4, .recentFailureCount = 2 },
            S::forwardFragment },
        { "no local fragment", { .rate = 16, .targetDistance = 0.4, .allowsLocalFragment = false }, S::exactSeek },
        { "forward moved", { .rate = 16, .targetDistance = 0.4 }, S::forwardFragment },
        { "forward first request", { .rate = 16, .targetDistance = 0 }, S::exactSeek },
        { "distance not a number", { .rate = 16, .targetDistance = nan }, S::exactSeek },
        { "rate not a number is forward", { .rate = nan, .targetDistance = 0.4 }, S::forwardFragment },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(chooseAppDrivenMovementFrameStrategy(entry.inputs), entry.expected) << entry.name;
    }
}

} // namespace
