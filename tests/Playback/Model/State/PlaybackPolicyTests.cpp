/*
 * Checks the decisions that bound playback: where a seek or a pause may land, whether movement at
 * an edge leads out of the media, and when a forward seek can run without pausing. In the position
 * checks a duration of 0 means that there is no upper limit. The last test starts from one
 * accepted combination and varies one input at a time, so a refusal points at that input.
 */
#include "NonNumberValues.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::nan;

TEST(PlaybackPolicy, ClampedSeekAndPauseCorrectionPositions)
{
    struct Case {
        double position;
        double duration;
        double expected;
    };
    // NaN becomes 0 and does not pass through, and a negative duration sets no upper limit, just
    // like 0.
    for (const Case c : std::vector<Case> { { -3, 100, 0 }, { 130, 100, 100 }, { 130, 0, 130 }, { 130, -1, 130 },
             { 42, 100, 42 }, { nan, 100, 0 } }) {
        EXPECT_EQ(PlaybackPolicy::clampedSeek(c.position, c.duration), c.expected)
            << c.position << " in " << c.duration;
    }

    struct Correction {
        double current;
        double requested;
        double duration;
        double expected;
    };
    // The request matters only at or beyond an end: 250 of 100 gives 100, and 0 or NaN gives 0. A
    // request inside, such as 40, leaves the current 37.2 alone, or moves a current position
    // outside the range to the nearer edge. With duration 0 there is no upper end, so 250 changes
    // nothing.
    for (const Correction c : std::vector<Correction> { { 37.2, -1, 100, 0 }, { 37.2, nan, 100, 0 },
             { 37.2, 0, 100, 0 }, { 37.2, 250, 100, 100 },
             { 37.2, 100, 100, 100 }, { 37.2, 40, 100, 37.2 },
             { -0.1, 40, 100, 0 }, { 130, 40, 100, 100 },
             { 37.2, 40, 0, 37.2 }, { 37.2, 250, 0, 37.2 } }) {
        EXPECT_EQ(PlaybackPolicy::pauseCorrectionPosition(c.current, c.requested, c.duration), c.expected)
            << c.current << " for " << c.requested << " in " << c.duration;
    }
}

TEST(PlaybackPolicy, OutwardMovementAndPlayingPosition)
{
    struct Case {
        double position;
        double rate;
        double duration;
        bool expected;
    };
    // Position and rate must point out of the same end. 99.9 of 100 is still inside, a rate of 0
    // leads nowhere, and with duration 0 there is no upper end to pass.
    for (const Case c : std::vector<Case> { { 0, -1, 100, true }, { -0.5, -1, 100, true }, { 0.5, -1, 100, false },
             { 100, 2, 100, true }, { 120, 1, 100, true }, { 99.9, 2, 100, false },
             { 100, 2, 0, false }, { 100, 0, 100, false }, { 0, 0, 100, false } }) {
        EXPECT_EQ(PlaybackPolicy::isOutwardMovement(c.position, c.rate, c.duration), c.expected)
            << c.position << " at " << c.rate << " in " << c.duration;
    }
    // With the flag set, the given position is dropped and playing starts over from 0.
    EXPECT_EQ(PlaybackPolicy::playingPosition(42, true), 0);
    EXPECT_EQ(PlaybackPolicy::playingPosition(42, false), 42);
}

TEST(PlaybackPolicy, ForwardSeeksRunWithoutPausingOnlyUnderTheEnginesClock)
{
    using Direction = KeyboardNavigationDirection;
    using UserFacing = UserFacingPlaybackState;
    const auto engine = InternalPlaybackState::engineDriven(1);
    EXPECT_TRUE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::forward, UserFacing::playing, engine));

    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(true, Direction::forward, UserFacing::playing, engine));
    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::backward, UserFacing::playing, engine));
    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::forward, UserFacing::paused, engine));
    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::forward, UserFacing::tracking, engine));
    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::forward, UserFacing::playing,
        InternalPlaybackState::appDriven(1)));
    const PlaybackTransition transition {
        .identity = 1,
        .operation = PlaybackTransitionOperation::seek(20, true),
        .destination = PlaybackTransitionDestination::primaryClock(1),
    };
    // The destination is the primary clock at rate 1, but a transition still under way does not
    // count as engine-driven.
    EXPECT_FALSE(PlaybackPolicy::runsForwardSeekWithoutPausing(false, Direction::forward, UserFacing::playing,
        InternalPlaybackState::transitioning(transition)));
}

} // namespace
} // namespace orvan
