/*
 * Checks the value types that say what drives the playback position: a stable pause holding an
 * anchor, the engine, the app, or a transition between them. The fixture supplies one paused state
 * and the anchor it was built from, and most tests compare other states, operations or anchors
 * with these. A transition joins an identity, an operation and a destination. The operation
 * decides the reason for settling, while operation and destination together decide whether the
 * engine must be observed. The last test stands apart and covers the user-facing state.
 */
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using Operation = PlaybackTransitionOperation;
using Destination = PlaybackTransitionDestination;
using Reason = StablePlaybackAnchorSettlementReason;

// Members are initialised in declaration order, so session must stay above anchor, and anchor
// above paused. GoogleTest builds a new fixture for each test, so the random session differs
// between tests but is one and the same within a test.
class InternalPlaybackStateTest : public ::testing::Test {
protected:
    const MediaSessionID session { Uuid::random() };
    const StablePlaybackAnchor anchor { session, 4, 12.5, 30 };
    const InternalPlaybackState paused = InternalPlaybackState::stablePaused({ anchor });

    // The identity is fixed at 77, so transitions built here differ only in operation and
    // destination.
    static PlaybackTransition transition(const Operation& operation, const Destination& destination)
    {
        return { 77, operation, destination };
    }
};

TEST_F(InternalPlaybackStateTest, OnlyAStablePauseHasAnAnchor)
{
    EXPECT_EQ(paused.currentStablePausedAnchor(), anchor);
    for (const auto& state : { InternalPlaybackState::engineDriven(1), InternalPlaybackState::appDriven(-2),
             InternalPlaybackState::transitioning(
                 transition(Operation::scrub(), Destination::pausedAnchor())) }) {
        EXPECT_EQ(state.currentStablePausedAnchor(), std::nullopt);
    }
}

TEST_F(InternalPlaybackStateTest, OnlyTheLogicalClockOwnsThePositionWithoutTheEngine)
{
    struct Case {
        std::string name;
        InternalPlaybackState state;
        bool requiresEngineObservation;
    };
    // The last row is the telling one: a logical-clock destination releases the engine only
    // together with a transport handoff, so a scrub toward the same kind of clock still needs
    // observation. Deciding by destination alone would pass the other rows and fail there.
    const std::vector<Case> cases {
        { "stable pause", paused, true },
        { "engine-driven", InternalPlaybackState::engineDriven(2), true },
        { "app-driven", InternalPlaybackState::appDriven(-4), false },
        { "handoff to logical clock",
            InternalPlaybackState::transitioning(transition(Operation::transportHandoff(), Destination::logicalClock(-2))),
            false },
        { "handoff to primary clock",
            InternalPlaybackState::transitioning(transition(Operation::transportHandoff(), Destination::primaryClock(1))),
            true },
        { "handoff to paused anchor",
            InternalPlaybackState::transitioning(transition(Operation::transportHandoff(), Destination::pausedAnchor())),
            true },
        { "scrub toward logical clock",
            InternalPlaybackState::transitioning(transition(Operation::scrub(), Destination::logicalClock(3))), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.requiresEngineObservation(), c.requiresEngineObservation);
    }
}

TEST_F(InternalPlaybackStateTest, EachOperationSettlesUnderItsReason)
{
    EXPECT_EQ(Operation::seek(5, true).stableAnchorSettlementReason(), Reason::positionOperation);
    EXPECT_EQ(Operation::seek(5, false).stableAnchorSettlementReason(), Reason::positionOperation);
    EXPECT_EQ(Operation::neighbouringFrame(3, KeyboardNavigationDirection::backward).stableAnchorSettlementReason(),
        Reason::frameNavigation);
    EXPECT_EQ(Operation::transitionToStablePaused().stableAnchorSettlementReason(), Reason::ordinaryPause);
    EXPECT_EQ(Operation::transportHandoff().stableAnchorSettlementReason(), Reason::ordinaryPause);
    EXPECT_EQ(Operation::scrub().stableAnchorSettlementReason(), Reason::scrubbing);

    // The flag of a seek has no effect on the settlement reason above, yet it is part of equality,
    // so two seeks to 5 with different flags are distinct operations.
    EXPECT_NE(Operation::seek(5, true), Operation::seek(5, false));
    const auto step = Operation::neighbouringFrame(3, KeyboardNavigationDirection::forward);
    // Step and destination are the same, so only the identities 1 and 2 tell these apart. The
    // parentheses around each operand keep the preprocessor from splitting the macro arguments at
    // the commas inside the braces.
    EXPECT_NE((PlaybackTransition { 1, step, Destination::pausedAnchor() }),
        (PlaybackTransition { 2, step, Destination::pausedAnchor() }));
}

TEST_F(InternalPlaybackStateTest, DestinationOfATransportMode)
{
    EXPECT_EQ(Destination::from(PlaybackTransportMode::primaryClock(1.5)), Destination::primaryClock(1.5));
    EXPECT_EQ(Destination::from(PlaybackTransportMode::logicalClock(-3)), Destination::logicalClock(-3));
    EXPECT_EQ(Destination::from(PlaybackTransportMode::paused()), Destination::pausedAnchor());
    // The rate is the same on both sides, so the kind of clock must take part in the comparison.
    EXPECT_NE(Destination::primaryClock(2), Destination::logicalClock(2));
}

TEST_F(InternalPlaybackStateTest, TakesTransitionsOnlyFromItsExactAnchorTowardAPausedAnchor)
{
    // The step carries 77 as well, the identity that transition() assigns, so the two numbers
    // agree in the checks below.
    const auto step = Operation::neighbouringFrame(77, KeyboardNavigationDirection::forward);
    EXPECT_TRUE(paused.acceptsTransition(transition(step, Destination::pausedAnchor()), anchor));
    EXPECT_FALSE(paused.acceptsTransition(transition(step, Destination::primaryClock(1)), anchor));
    EXPECT_FALSE(paused.acceptsTransition(transition(step, Destination::logicalClock(-1)), anchor));

    // Five copies of the accepted anchor, each then changed in one field, so that a refusal can be
    // traced to that field alone.
    std::vector<StablePlaybackAnchor> others(5, anchor);
    others[0].mediaSessionID = MediaSessionID(Uuid::random());
    others[1].generation = 5;
    // Off by 0.0000001 from 12.5: positions are compared exactly, with no tolerance.
    others[2].position = 12.5000001;
    others[3].publicationSerial = 31;
    // A missing serial is no wildcard. It fails against 30 here, and also in reverse below, where
    // the state lacks the serial and the offered anchor has it.
    others[4].publicationSerial.reset();
    for (const auto& other : others) {
        EXPECT_FALSE(paused.acceptsTransition(transition(step, Destination::pausedAnchor()), other));
    }
    const auto withoutSerial = InternalPlaybackState::stablePaused({ others[4] });
    EXPECT_FALSE(withoutSerial.acceptsTransition(transition(step, Destination::pausedAnchor()), anchor));
    // Without a stable pause there is no anchor to match, so even a paused-anchor destination is
    // refused.
    EXPECT_FALSE(InternalPlaybackState::engineDriven(1).acceptsTransition(
        transition(step, Destination::pausedAnchor()), anchor));
}

TEST(UserFacingPlaybackState, OnlyPausedStandsStill)
{
    EXPECT_FALSE(isMoving(UserFacingPlaybackState::paused));
    EXPECT_TRUE(isMoving(UserFacingPlaybackState::playing));
    EXPECT_TRUE(isMoving(UserFacingPlaybackState::tracking));
}

} // namespace
} // namespace orvan
