/*
 * Checks where the playhead is drawn for each kind of source, and how sources expose and compare
 * their contents. Paused and logical sources return their own position untouched. A moving clock
 * source projects its snapshot to the moment asked for, and a settling pause holds the observed
 * position; both fall back to the reported position when there is no snapshot. Limits are applied
 * afterwards, with the forward floor last.
 */
#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Clock = EngineDrivenPresentationClock;

// Initialised in order of declaration, so the session has to stay above the token that is built
// from it. Its random value does not matter, because the tests compare it only with itself.
const MediaSessionID session { Uuid::random() };
const TransportOperationToken token { session, TransportGeneration(4) };

// A clock observed at 10 s that projects at the rate it is read with until 10.1 s.
Clock::Snapshot movingClock(double position, std::optional<double> minimum = std::nullopt)
{
    // The snapshot holds no rate; the source it is paired with supplies one.
    return Clock::Snapshot { .position = position, .observedAt = 10, .phase = Clock::Phase::healthy, .minimumPosition = minimum };
}

// The time is on the same scale as the snapshot's observedAt, and the reported position is what is
// left to draw when there is no snapshot.
struct PresentationCase {
    std::string name;
    PlaybackPlayheadPresentation presentation;
    double time;
    double duration;
    double reported;
    double expected;
};

TEST(PlaybackPlayheadPresentation, PositionFollowsTheSourceClockAtTheGivenMoment)
{
    using Source = PlaybackPlayheadSource;
    const StablePlaybackAnchor anchor { session, 3, 12.5, 40 };
    // A projection is the observed position plus the rate times the time since 10: 40 + 1 × 0.05 =
    // 40.05. At time 30 only the 0.1 s up to the deadline count, giving 40.1. The result is
    // clamped to the duration before the floor is applied, so 100.95 projects to 101, becomes 100
    // and is then raised to 100.5. Rates of -2 and 0 ignore a floor of 50, since it would pull the
    // playhead forward. A settling pause stays at 30 where a projection would reach 30.09.
    const std::vector<PresentationCase> cases {
        { "paused anchor ignores time, duration, report and floor",
            { Source::paused(anchor), movingClock(90), 50.0 }, 99, 10, 3, 12.5 },
        { "logical position unchanged, even beyond the duration",
            { Source::logical(7.25), std::nullopt, 50.0 }, 99, 5, 3, 7.25 },
        { "clock projection", { Source::primaryClock(token, 1), movingClock(40) }, 10.05, 100, 39, 40.05 },
        { "projection past the end clamps to the duration",
            { Source::primaryClock(token, 1), movingClock(100.95) }, 10.05, 100, 99, 100 },
        { "projection before the start clamps to 0",
            { Source::primaryClock(token, -2), movingClock(-0.1) }, 10.05, 100, 0, 0 },
        { "projection stops at the prediction deadline",
            { Source::primaryClock(token, 1), movingClock(40) }, 30, 100, 39, 40.1 },
        { "clock minimum raises the projection", { Source::primaryClock(token, 1), movingClock(41, 42) },
            10.0, 100, 39, 42 },
        { "a duration of 0 draws 0", { Source::primaryClock(token, 1), movingClock(4) }, 10.05, 0, 4, 0 },
        { "no clock: the reported position", { Source::primaryClock(token, 1) }, 10, 100, 20, 20 },
        { "no clock: raised to the forward floor", { Source::primaryClock(token, 1), std::nullopt, 20.5 },
            10, 100, 20, 20.5 },
        { "forward floor may lie beyond the clamp", { Source::primaryClock(token, 1), movingClock(100.95), 100.5 },
            10.05, 100, 99, 100.5 },
        { "backward motion ignores the floor", { Source::primaryClock(token, -2), movingClock(40.1), 50.0 },
            10.05, 100, 40, 40 },
        { "no motion ignores the floor", { Source::primaryClock(token, 0), movingClock(40), 50.0 },
            10.05, 100, 40, 40 },
        { "settling pause holds the observed position, not a projection",
            { Source::settlingPause(token, 1, 7), movingClock(30) }, 10.09, 100, 29.9, 30 },
        { "settling pause raised to the floor", { Source::settlingPause(token, 1, 7), movingClock(30), 30.04 },
            10.05, 100, 29.9, 30.04 },
        { "settling pause without clock or floor: the report", { Source::settlingPause(token, 1, 7) },
            10.05, 100, 29.9, 29.9 },
    };
    for (const auto& c : cases) {
        // Compares within a few units of rounding, because a sum such as 40 + (10.05 - 10) is not
        // exact in binary.
        EXPECT_DOUBLE_EQ(c.presentation.position(c.time, c.duration, c.reported), c.expected) << c.name;
    }
}

TEST(PlaybackPlayheadSource, TokenRateAndPauseIdentityBelongToTheClockCases)
{
    const StablePlaybackAnchor anchor { session, 3, 12.5, std::nullopt };
    const auto primary = PlaybackPlayheadSource::primaryClock(token, 2);
    const auto settling = PlaybackPlayheadSource::settlingPause(token, 0.5, 9);

    EXPECT_EQ(primary.token(), token);
    EXPECT_EQ(primary.engineRate(), 2);
    EXPECT_EQ(primary.pauseIdentity(), std::nullopt);
    EXPECT_EQ(settling.token(), token);
    EXPECT_EQ(settling.engineRate(), 0.5);
    // The identity joins the token with the pause number, so equal numbers under different tokens
    // stay distinct.
    EXPECT_EQ(settling.pauseIdentity(), (PauseOperationIdentity { token, 9 }));
    // These two sources have no clock behind them, so all three queries come back empty instead of
    // with a default such as rate 0.
    for (const auto& source : { PlaybackPlayheadSource::paused(anchor), PlaybackPlayheadSource::logical(4) }) {
        EXPECT_EQ(source.token(), std::nullopt);
        EXPECT_EQ(source.engineRate(), std::nullopt);
        EXPECT_EQ(source.pauseIdentity(), std::nullopt);
    }
}

TEST(PlaybackPlayheadSource, EqualityComparesCaseAndEveryPayloadField)
{
    // Same session as the shared token, so only the generation can make the two differ.
    const TransportOperationToken otherGeneration { session, TransportGeneration(5) };
    EXPECT_EQ(PlaybackPlayheadSource::settlingPause(token, 1, 7), PlaybackPlayheadSource::settlingPause(token, 1, 7));
    EXPECT_NE(PlaybackPlayheadSource::settlingPause(token, 1, 7), PlaybackPlayheadSource::settlingPause(token, 1, 8));
    EXPECT_NE(PlaybackPlayheadSource::primaryClock(token, 1), PlaybackPlayheadSource::primaryClock(otherGeneration, 1));
    // Token and rate are equal and the pause number is 0, which leaves the kind of source as the
    // difference. A comparison of the payload alone could take them for equal.
    EXPECT_NE(PlaybackPlayheadSource::primaryClock(token, 1), PlaybackPlayheadSource::settlingPause(token, 1, 0));
    EXPECT_NE(PlaybackPlayheadSource::logical(1), PlaybackPlayheadSource::logical(1.5));

    // A drawn sample keeps its whole source, so the pause it belongs to can still be identified
    // from it later.
    const PresentedPlayheadSample drawn { PlaybackPlayheadSource::settlingPause(token, 1, 7), 30.02 };
    EXPECT_EQ(drawn.source.pauseIdentity(), (PauseOperationIdentity { token, 7 }));
}

} // namespace
} // namespace orvan
