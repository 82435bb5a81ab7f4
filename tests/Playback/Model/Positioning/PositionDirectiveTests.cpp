/*
 * Tests how a position command and a movement intent are matched to the clock that is driving
 * playback. The planner turns a seek or a step, together with the transport state, into a
 * directive: execute now, pause first and then execute, or just pause. An intent resolves to a
 * movement regime, and for tracking intents that depends on the rate and on a maximum read from
 * the shared application policy. Tests that change this policy must put it back, since it outlives
 * a single test.
 */
#include "Playback/Model/State/Movement/PlaybackMovementIntent.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/State/PlaybackPositionPlanner.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"
#include "Policy/AppPolicy.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Directive = PlaybackPositionDirective;
using Command = PlaybackPositionCommand;

// Builds a transition that is still in progress, from the primary clock at rate 1 to paused. The
// planner treats it differently from a stable primary clock at the same rate: a seek has to wait
// for a pause instead of executing at once.
PlaybackTransportState handoffState()
{
    const TransportOperationToken token(MediaSessionID(Uuid::random()), TransportGeneration(3));
    const PlaybackHandoff handoff(token, PlaybackTransportMode::primaryClock(1), PlaybackTransportMode::paused(),
        PlaybackTransportAnchor { 12.5 }, PlaybackHandoffPhase::relinquishingSource);
    return PlaybackTransportState::transitioning(handoff);
}

// A seek executes directly when paused or on the primary clock, and needs a pause first on the
// logical clock or during a handoff. A step executes when paused; in the other states listed it
// yields a bare pause request, and the step command is not carried along.
TEST(PlaybackPositionPlanner, FollowsTheTransportStateTable)
{
    const Command seek = Command::seek(42.25, true);
    const Command keyframeSeek = Command::seek(7, false);
    const Command step = Command::step(KeyboardNavigationDirection::backward);
    struct Case {
        std::string name;
        PlaybackTransportState state;
        Directive seek;
        Directive step;
    };
    const std::vector<Case> cases {
        { "paused", PlaybackTransportState::stable(PlaybackTransportMode::paused()), Directive::execute(seek),
            Directive::execute(step) },
        { "engine at 1", PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)),
            Directive::execute(seek), Directive::requestPauseOnly() },
        { "engine at 8", PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(8)),
            Directive::execute(seek), Directive::requestPauseOnly() },
        { "logical at -4", PlaybackTransportState::stable(PlaybackTransportMode::logicalClock(-4)),
            Directive::requestPauseThenExecute(seek), Directive::requestPauseOnly() },
        { "logical at 16", PlaybackTransportState::stable(PlaybackTransportMode::logicalClock(16)),
            Directive::requestPauseThenExecute(seek), Directive::requestPauseOnly() },
        { "handoff", handoffState(), Directive::requestPauseThenExecute(seek), Directive::requestPauseOnly() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaybackPositionPlanner::directive(seek, c.state), c.seek);
        EXPECT_EQ(PlaybackPositionPlanner::directive(step, c.state), c.step);
    }
    // The command travels unchanged, accuracy included.
    EXPECT_EQ(PlaybackPositionPlanner::directive(keyframeSeek, handoffState()),
        Directive::requestPauseThenExecute(Command::seek(7, false)));
    // The flag takes part in equality, so the comparisons above would notice a directive that lost
    // it.
    EXPECT_NE(Directive::execute(seek), Directive::execute(Command::seek(42.25, false)));
}

class PlaybackMovementIntentTest : public ::testing::Test {
protected:
    // The configuration is global to the process, so without this a maximum set by one test would
    // leak into the tests that run after it.
    void TearDown() override { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }

    static void setMaximumDirectRate(double rate)
    {
        // Starting from the built-in configuration keeps every other setting at its default and
        // makes repeated calls independent of one another.
        AppPolicy::Configuration configuration = AppPolicy::builtInConfiguration();
        configuration.playback.tracking.maximumDirectPlaybackRate = rate;
        AppPolicy::replaceConfiguration(configuration);
    }
};

// With a maximum of 8, rates above 0 up to and including 8 use the primary clock, while 8.01 falls
// to the logical clock. Negative, infinite and NaN rates go there too. Zero of either sign is
// discrete.
TEST_F(PlaybackMovementIntentTest, TrackingRateChoosesTheClock)
{
    setMaximumDirectRate(8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        PlaybackMovementRegime regime;
    };
    for (const Case& c : std::vector<Case> {
             { 0, PlaybackMovementRegime::discrete },
             { -0.0, PlaybackMovementRegime::discrete },
             { 0.5, PlaybackMovementRegime::primaryClock },
             { 8, PlaybackMovementRegime::primaryClock },
             { 8.01, PlaybackMovementRegime::logicalClock },
             { -1, PlaybackMovementRegime::logicalClock },
             { infinity, PlaybackMovementRegime::logicalClock },
             { nan, PlaybackMovementRegime::logicalClock },
         }) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(PlaybackMovementIntent::tracking(c.rate).regime(), c.regime);
    }
    EXPECT_EQ(PlaybackMovementIntent::ordinaryForwardPlayback().regime(), PlaybackMovementRegime::primaryClock);
    EXPECT_EQ(PlaybackMovementIntent::discreteFrameStep().regime(), PlaybackMovementRegime::discrete);
    EXPECT_EQ(PlaybackMovementIntent::seek().regime(), PlaybackMovementRegime::goalDirected);
}

TEST_F(PlaybackMovementIntentTest, ReadsThePolicyMaximumAtEachCall)
{
    // The intent is created before the maximum is set and is then reused. Rate 6 fits under 8 but
    // not under 4, so the answer changes although the intent does not: the regime must not be
    // cached at construction.
    const PlaybackMovementIntent intent = PlaybackMovementIntent::tracking(6);
    setMaximumDirectRate(8);
    EXPECT_EQ(intent.regime(), PlaybackMovementRegime::primaryClock);
    setMaximumDirectRate(4);
    EXPECT_EQ(intent.regime(), PlaybackMovementRegime::logicalClock);
    // A maximum that is not a number admits nothing to the engine's clock.
    setMaximumDirectRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(intent.regime(), PlaybackMovementRegime::logicalClock);
}

TEST(PlaybackMovementRegime, OfEachTransportFamily)
{
    EXPECT_EQ(movementRegime(PlaybackTransportFamily::paused), PlaybackMovementRegime::discrete);
    EXPECT_EQ(movementRegime(PlaybackTransportFamily::primaryClock), PlaybackMovementRegime::primaryClock);
    EXPECT_EQ(movementRegime(PlaybackTransportFamily::logicalClock), PlaybackMovementRegime::logicalClock);
}

} // namespace
} // namespace orvan
