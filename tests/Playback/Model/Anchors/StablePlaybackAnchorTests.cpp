/*
 * Checks that settlement reasons survive the trip to text and back, and follows a stable anchor
 * through its coordinator. begin() hands out a pending settlement under a new generation, and
 * supersede() does the same while withdrawing the current anchor. establish() turns that value
 * into an anchor only if it equals the one still pending and the position is finite. reset()
 * clears the state and moves the generation on, so values handed out earlier no longer match.
 */
#include "Playback/Model/Anchors/StablePlaybackAnchorCoordinator.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using Reason = StablePlaybackAnchorSettlementReason;
using Coordinator = StablePlaybackAnchorCoordinator;

TEST(StablePlaybackAnchorSettlementReason, RawValuesAreTheCaseNames)
{
    for (Reason reason : { Reason::mediaLoad, Reason::ordinaryPause, Reason::positionOperation, Reason::scrubbing,
             Reason::logicalPause, Reason::frameNavigation }) {
        EXPECT_EQ(stablePlaybackAnchorSettlementReason(rawValue(reason)), reason);
    }
    // The round trip would pass with any set of distinct strings, so one spelling is pinned here.
    // Lookup is case-sensitive, and unknown text gives no reason instead of a default one.
    EXPECT_EQ(rawValue(Reason::positionOperation), "positionOperation");
    EXPECT_EQ(stablePlaybackAnchorSettlementReason("OrdinaryPause"), std::nullopt);
    EXPECT_EQ(stablePlaybackAnchorSettlementReason(""), std::nullopt);
}

class StablePlaybackAnchorCoordinatorTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so generations start from 1 every time.
    const MediaSessionID session { Uuid::random() };
    Coordinator coordinator;
};

TEST_F(StablePlaybackAnchorCoordinatorTest, EstablishesTheSettlementItBeganUnderANewGeneration)
{
    EXPECT_FALSE(coordinator.hasStableAnchor());
    const Coordinator::Pending pending = coordinator.begin(session, Reason::mediaLoad, 0.0);
    EXPECT_EQ(pending.generation, 1u);
    EXPECT_TRUE(coordinator.isSettling());

    // The anchor takes the position given here, 0.04, and not the 0.0 that was proposed at the
    // start.
    const auto anchor = coordinator.establish(pending, 0.04, 17);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, (StablePlaybackAnchor { session, 1, 0.04, 17 }));
    EXPECT_EQ(coordinator.anchor(), anchor);
    EXPECT_FALSE(coordinator.isSettling());
    EXPECT_TRUE(coordinator.hasStableAnchor());

    // A new settlement takes the anchor away at once.
    const auto next = coordinator.supersede(session, Reason::ordinaryPause, std::nullopt);
    EXPECT_EQ(next.generation, 2u);
    EXPECT_FALSE(coordinator.hasStableAnchor());
    EXPECT_EQ(coordinator.anchor(), std::nullopt);
}

TEST_F(StablePlaybackAnchorCoordinatorTest, RefusesASettlementThatIsNoLongerPending)
{
    // Both settlements have the same session, reason and proposal, so only the generation makes
    // the first one stale.
    const auto stale = coordinator.begin(session, Reason::positionOperation, 5.0);
    const auto current = coordinator.begin(session, Reason::positionOperation, 5.0);
    const Coordinator before = coordinator;

    // Each copy keeps the current generation and changes one other field. A check of the
    // generation alone would let all three through.
    Coordinator::Pending withoutProposal = current;
    withoutProposal.proposedPosition.reset();
    Coordinator::Pending otherReason = current;
    otherReason.reason = Reason::scrubbing;
    Coordinator::Pending otherSession = current;
    otherSession.mediaSessionID = MediaSessionID(Uuid::random());

    for (const auto& refused : { stale, withoutProposal, otherReason, otherSession }) {
        EXPECT_EQ(coordinator.establish(refused, 5.0, std::nullopt), std::nullopt);
        // A refusal must leave the whole coordinator as it was, so that the settlement really
        // pending can still establish.
        EXPECT_EQ(coordinator, before);
    }
    EXPECT_TRUE(coordinator.establish(current, 5.0, std::nullopt));
    // Once established, the same settlement cannot establish again.
    EXPECT_EQ(coordinator.establish(current, 5.0, std::nullopt), std::nullopt);
}

TEST_F(StablePlaybackAnchorCoordinatorTest, NonFinitePositionsAreRefusedAndTheSettlementWaitsOn)
{
    const auto pending = coordinator.begin(session, Reason::frameNavigation, 3.0);
    for (double position : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_EQ(coordinator.establish(pending, position, 4), std::nullopt);
        EXPECT_EQ(coordinator.pending(), pending);
    }
    EXPECT_TRUE(coordinator.establish(pending, 3.0, 4));
}

TEST_F(StablePlaybackAnchorCoordinatorTest, ANaNProposalStillLetsTheSettlementEstablish)
{
    // NaN is unequal to itself, so a stored NaN proposal would make the pending settlement differ
    // from its own copy and establish() would refuse it for ever. Dropping the proposal avoids
    // that.
    const auto pending = coordinator.begin(session, Reason::positionOperation, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(pending.proposedPosition, std::nullopt);
    EXPECT_TRUE(coordinator.establish(pending, 8.0, std::nullopt));
}

TEST_F(StablePlaybackAnchorCoordinatorTest, ResetForgetsEverythingAndOutdatesEarlierSettlements)
{
    const auto pending = coordinator.begin(session, Reason::mediaLoad, std::nullopt);
    coordinator.reset();
    // begin() used generation 1 and the reset moved on to 2, which outdates the settlement still
    // held by the test.
    EXPECT_EQ(coordinator, Coordinator(std::nullopt, std::nullopt, 2));
    EXPECT_EQ(coordinator.establish(pending, 1.0, std::nullopt), std::nullopt);

    // The generation is unsigned, so stepping past the maximum wraps to 0 without undefined
    // behaviour.
    Coordinator atTop(std::nullopt, std::nullopt, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(atTop.begin(session, Reason::mediaLoad, std::nullopt).generation, 0u);
}

} // namespace
} // namespace orvan
