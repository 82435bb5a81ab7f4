/*
 * Pins down the arithmetic that turns occasional engine samples into a playhead position that can
 * be drawn between them. Confirming a position starts a snapshot; later samples continue it,
 * re-anchor it on the engine or are refused, and retargeting changes its speed in between.
 * Positions reported as drawn set a floor under what the snapshot returns. Times are plain
 * arguments, so the steps replay exactly without a real timer. Order matters: a sample or a drawn
 * position given before the first confirmation leaves the clock empty.
 */
#include "NonNumberValues.hpp"
#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace orvan {
namespace {

using PresentationClock = EngineDrivenPresentationClock;
using Phase = PresentationClock::Phase;
using Snapshot = PresentationClock::Snapshot;

using test::infinity;
using test::nan;
constexpr double fps25 = 25; // frame interval 0.04 s
// Equal to the frame interval, but a separate quantity: the deadline is built from the frame
// interval and a fixed 0.12 s, while this is the distance the display should trail the engine by.
constexpr double lag = 0.04;

// Engine-driven movement confirmed at 10 s, time 100 s, rate 1 at 25 fps.
PresentationClock confirmedAtTen(double rate = 1, std::optional<double> framesPerSecond = fps25, double targetLag = lag)
{
    PresentationClock clock;
    clock.confirm(10, 100, true, rate, framesPerSecond, targetLag);
    return clock;
}

// Takes the time before the rate, whereas the clock's own method takes the rate before the time.
// Both are plain doubles, so a swap would compile. The rate counts as confirmed and the lag is
// fixed here, so tests that vary either call the method directly.
void observe(PresentationClock& clock, double position, double at, double rate = 1,
    std::optional<double> framesPerSecond = fps25, std::optional<double> deliveredAt = std::nullopt)
{
    clock.observe(position, rate, at, true, framesPerSecond, lag, deliveredAt);
}

TEST(EngineDrivenPresentationClock, TargetLagIsOneTimelinePixelOfMediaAtMostOneSecond)
{
    struct Case {
        double duration;
        double width;
        double expected;
    };
    // An unusable duration gives 0, no lag at all, while an unusable width gives the ceiling of 1
    // s. Otherwise the lag is duration over width: 5000 / 1000 is 5, cut down to 1.
    const std::vector<Case> cases {
        { 0, 500, 0 },
        { -5, 500, 0 },
        { nan, 500, 0 },
        { infinity, 500, 0 },
        { 100, 0, 1 },
        { 100, infinity, 1 },
        { 100, nan, 1 },
        { 100, 1000, 0.1 },
        { 5000, 1000, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PresentationClock::targetLag(c.duration, c.width), c.expected) << c.duration << " over " << c.width;
    }
}

// The error is engine minus displayed minus lag, spread over a short time and added to the rate,
// with the change limited to a tenth of the rate. A rate that is zero or not finite gives 0, so
// such a display stands still.
TEST(EngineDrivenPresentationClock, CorrectedRateClosesInOnTheEngineByAtMostATenth)
{
    struct Case {
        double rate;
        double engine;
        double displayed;
        double targetLag;
        double expected;
    };
    const std::vector<Case> cases {
        { 2, 10, 10, 0.1, 1.8 }, // error -0.1 over 0.2 s, clamped to -0.2
        { 2, 10, 9.05, 1, 1.9 }, // error -0.05 over 0.5 s: -0.1, within the clamp
        { 1, 10.5, 10, 0.1, 1.1 }, // far behind: clamped to +0.1
        { 1, 10.2, 10, 0.2, 1 }, // exactly one target lag behind
        { -2, 10, 10.1, 0, -2.2 }, // reverse: the display is behind, so faster
        { 1, 10, 10, -1, 1 }, // a negative lag counts as none
        { 1, 10, 10, nan, 1 },
        { 0, 10, 5, 0.1, 0 },
        { nan, 10, 5, 0.1, 0 },
        { infinity, 10, 5, 0.1, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PresentationClock::correctedRate(c.rate, c.engine, c.displayed, c.targetLag), c.expected, 1e-12)
            << "rate " << c.rate << " engine " << c.engine << " displayed " << c.displayed;
    }
}

TEST(EngineDrivenPresentationClock, ConfirmStartsASnapshotThatTrailsTheEngine)
{
    const PresentationClock clock = confirmedAtTen();
    ASSERT_TRUE(clock.snapshot());
    const Snapshot& s = *clock.snapshot();
    EXPECT_EQ(s.phase, Phase::healthy);
    EXPECT_DOUBLE_EQ(*s.animationRate, 0.9); // starts slower until it trails by the lag
    // One frame at rate 1 plus the fixed 0.12 s allowance, counted from the confirmation.
    EXPECT_DOUBLE_EQ(*s.predictionDeadline, 100 + 0.04 + 0.12);
    EXPECT_EQ(clock.lastAdvance(), (PresentationClock::Advance { 10, 100 }));
    EXPECT_EQ(clock.progressWindow(), (std::vector<PresentationClock::ProgressObservation> { { 10, 100, 1 } }));

    // Projection runs at the corrected rate: 0.1 s at 0.9 adds 0.09. At 100.5 just the 0.16 s up
    // to the deadline count, giving 10.144, whereas the continuing position ignores the deadline
    // and adds 0.5 × 0.9. A time before the confirmation adds nothing.
    EXPECT_NEAR(s.projectedPosition(100.1, 1), 10.09, 1e-9);
    EXPECT_NEAR(s.projectedPosition(100.5, 1), 10 + 0.16 * 0.9, 1e-9); // held at the deadline
    EXPECT_NEAR(s.continuingPosition(100.5, 1), 10.45, 1e-9);
    EXPECT_DOUBLE_EQ(s.projectedPosition(99, 1), 10);

    PresentationClock unconfirmed;
    unconfirmed.confirm(10, 100, false, std::nullopt, std::nullopt, lag);
    EXPECT_EQ(unconfirmed.snapshot()->phase, Phase::awaitingMovement);
    EXPECT_FALSE(unconfirmed.snapshot()->animationRate);
    // With no frame rate the frame's share of the deadline drops out, leaving the 0.12 s. The lag
    // passed above plays no part in it.
    EXPECT_DOUBLE_EQ(*unconfirmed.snapshot()->predictionDeadline, 100.12);
    EXPECT_TRUE(unconfirmed.progressWindow().empty());
    EXPECT_DOUBLE_EQ(unconfirmed.snapshot()->projectedPosition(101, 1), 10); // frozen until it moves

    // A rate of 0 gives no frame span: the deadline falls back to rate 1.
    PresentationClock stopped;
    stopped.confirm(10, 100, true, 0, fps25, lag);
    EXPECT_DOUBLE_EQ(*stopped.snapshot()->predictionDeadline, 100.16);
}

TEST(EngineDrivenPresentationClock, RefusedSamplesChangeNothing)
{
    struct Case {
        const char* name;
        double position;
        double rate;
        double at;
        bool rateIsConfirmed;
    };
    // Each row spoils one field of a sample that would otherwise be accepted: position 10.1 at
    // rate 1 and time 100.1. The time must be strictly later than the confirmation at 100, so an
    // equal time is refused as well.
    const std::vector<Case> cases {
        { "rate not confirmed", 10.1, 1, 100.1, false },
        { "rate 0", 10.1, 0, 100.1, true },
        { "negative rate", 10.1, -1, 100.1, true },
        { "rate not a number", 10.1, nan, 100.1, true },
        { "same time", 10.1, 1, 100, true },
        { "earlier time", 10.1, 1, 99, true },
        { "time not a number", 10.1, 1, nan, true },
        { "infinite time", 10.1, 1, infinity, true },
        { "position not a number", nan, 1, 100.1, true },
    };
    for (const Case& c : cases) {
        PresentationClock clock = confirmedAtTen();
        const PresentationClock before = clock;
        clock.observe(c.position, c.rate, c.at, c.rateIsConfirmed, fps25, lag, std::nullopt);
        EXPECT_EQ(clock, before) << c.name;
    }
    PresentationClock empty;
    observe(empty, 10.1, 100.1);
    EXPECT_EQ(empty, PresentationClock {});

    PresentationClock clock = confirmedAtTen();
    const PresentationClock before = clock;
    clock.confirm(nan, 101, true, 1, fps25, lag);
    clock.confirm(11, nan, true, 1, fps25, lag);
    EXPECT_EQ(clock, before);
}

TEST(EngineDrivenPresentationClock, HealthySamplesContinueTheDisplayWithoutAJump)
{
    PresentationClock clock = confirmedAtTen();
    // Taken at 100.1 but delivered at 100.12. The sample time dates the engine's position and the
    // new deadline, 100.1 + 0.16, while the delivery time is where the animation picks up.
    observe(clock, 10.1, 100.1, 1, fps25, 100.12);
    const Snapshot& s = *clock.snapshot();
    EXPECT_EQ(s.phase, Phase::healthy);
    EXPECT_DOUBLE_EQ(s.position, 10.1);
    EXPECT_DOUBLE_EQ(s.observedAt, 100.1);
    // The display goes on from where it was at delivery (10 + 0.12 × 0.9).
    EXPECT_NEAR(*s.animationPosition, 10.108, 1e-9);
    EXPECT_DOUBLE_EQ(*s.animationObservedAt, 100.12);
    EXPECT_NEAR(*s.animationRate, 0.9, 1e-9);
    EXPECT_NEAR(*s.predictionDeadline, 100.26, 1e-9);

    // A sample after the old deadline goes on from where the display stopped
    // (10.12), not from where it would have run on to.
    PresentationClock late;
    late.confirm(10, 100, true, 1, std::nullopt, 0);
    late.observe(10.125, 1, 100.125, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(late.snapshot()->phase, Phase::healthy);
    EXPECT_NEAR(*late.snapshot()->animationPosition, 10.12, 1e-9);
}

TEST(EngineDrivenPresentationClock, AStalledEngineFreezesThePlayheadOneLagBehindIt)
{
    PresentationClock clock = confirmedAtTen();
    observe(clock, 10, 100.1); // not advanced, but still within 0.04 + 0.12 s
    EXPECT_EQ(clock.snapshot()->phase, Phase::healthy);

    observe(clock, 10, 100.2); // past lastAdvance.time + 0.16
    const Snapshot& s = *clock.snapshot();
    EXPECT_EQ(s.phase, Phase::unhealthy);
    // No drawn position was reported, so nothing stops the re-anchoring from landing at 9.96,
    // behind the 10.09 projected at 100.1. The floored clock below has such a report and stays at
    // 10.08.
    EXPECT_NEAR(*s.animationPosition, 10 - lag, 1e-9);
    EXPECT_NEAR(s.positionAt(100.2, 1, 60), 9.96, 1e-9);
    EXPECT_NEAR(s.positionAt(105, 1, 60), 9.96, 1e-9);

    // With a floor from what was drawn, the re-anchored display stays on it.
    PresentationClock floored = confirmedAtTen();
    floored.presented(10.08);
    observe(floored, 10, 100.2);
    EXPECT_EQ(floored.snapshot()->phase, Phase::unhealthy);
    EXPECT_DOUBLE_EQ(*floored.snapshot()->animationPosition, 10.08);
}

TEST(EngineDrivenPresentationClock, NeverGoesBackOverWhatWasPresented)
{
    PresentationClock clock;
    clock.confirm(12, 100, true, 1, fps25, lag);
    clock.presented(12.5);
    clock.presented(12.2); // the floor only rises
    EXPECT_DOUBLE_EQ(*clock.snapshot()->minimumPosition, 12.5);
    EXPECT_DOUBLE_EQ(clock.snapshot()->positionAt(100.05, 1, 60), 12.5);

    observe(clock, 12.4, 100.1); // jumped ahead: re-anchored, onto the floor
    EXPECT_EQ(clock.snapshot()->phase, Phase::healthy);
    EXPECT_DOUBLE_EQ(*clock.snapshot()->animationPosition, 12.5);

    observe(clock, 12.4, 100.5); // stalled
    EXPECT_EQ(clock.snapshot()->phase, Phase::unhealthy);
    EXPECT_DOUBLE_EQ(clock.snapshot()->positionAt(100.5, 1, 60), 12.5);

    observe(clock, 12.45, 100.6); // advances, but still below the floor
    EXPECT_EQ(clock.snapshot()->phase, Phase::unhealthy);

    // Recovery needs progress that also reaches the floor, with a small tolerance: half a
    // billionth short still counts. The progress window then starts afresh with this one sample,
    // so the stall before it is not held against the engine.
    observe(clock, 12.5 - 5e-10, 100.7); // advances to the floor
    EXPECT_EQ(clock.snapshot()->phase, Phase::healthy);
    EXPECT_EQ(clock.progressWindow(), (std::vector<PresentationClock::ProgressObservation> { { 12.5 - 5e-10, 100.7, 1 } }));
    EXPECT_GE(clock.snapshot()->positionAt(100.8, 1, 60), 12.5);
}

TEST(EngineDrivenPresentationClock, LagIsJudgedOverTheWindowOfOneRate)
{
    // Samples every 0.125 s advancing 0.05: slower than any rate here. At
    // rate 1 the window spans 0.25 s by the third sample and the engine
    // counts as lagging; a change to rate 2 empties the window, so the same
    // progress is judged only once 0.2 s have passed at the new rate.
    PresentationClock sameRate;
    // The first observation spans 0.125 s, too short to judge. The next shows 0.1 of progress in
    // 0.25 s, well under rate 1.
    sameRate.confirm(10, 100, true, 1, std::nullopt, 0);
    sameRate.observe(10.05, 1, 100.125, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(sameRate.snapshot()->phase, Phase::healthy);
    sameRate.observe(10.1, 1, 100.25, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(sameRate.snapshot()->phase, Phase::unhealthy);

    PresentationClock changed;
    changed.confirm(10, 100, true, 1, std::nullopt, 0);
    // The sample that brings the new rate becomes the first entry of the new window. Judging
    // therefore waits until 100.375, 0.25 s later, where 0.1 of progress stands against the 0.5
    // expected at rate 2.
    changed.observe(10.05, 2, 100.125, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(changed.progressWindow(), (std::vector<PresentationClock::ProgressObservation> { { 10.05, 100.125, 2 } }));
    changed.observe(10.1, 2, 100.25, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(changed.snapshot()->phase, Phase::healthy);
    changed.observe(10.15, 2, 100.375, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(changed.snapshot()->phase, Phase::unhealthy);
}

TEST(EngineDrivenPresentationClock, ADisplayAheadOfASlowerRateReanchors)
{
    PresentationClock clock;
    clock.confirm(10, 100, true, 2, std::nullopt, 0);
    // The display stopped at 10.24 at its 100.12 deadline and goes on slightly faster than 2 to
    // catch up. By its next deadline at 100.245 that adds about 0.246, which is the 10.49 below.
    clock.observe(10.25, 2, 100.125, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(clock.snapshot()->phase, Phase::healthy);
    // At rate 1 the engine is at 10.3 while the display reached 10.49.
    clock.observe(10.3, 1, 100.25, true, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(clock.snapshot()->phase, Phase::unhealthy);
    EXPECT_DOUBLE_EQ(*clock.snapshot()->animationPosition, 10.3);
}

TEST(EngineDrivenPresentationClock, AwaitingMovementTurnsOnTheFirstAcceptedSample)
{
    PresentationClock moving;
    moving.confirm(10, 100, false, 1, fps25, lag);
    observe(moving, 10.1, 100.1);
    EXPECT_EQ(moving.snapshot()->phase, Phase::healthy);
    // The unconfirmed starting position is not kept as progress, so the window holds the new
    // sample alone. The display is anchored one lag behind it, at 10.06, rather than continued
    // from 10.
    EXPECT_EQ(moving.progressWindow().size(), 1u);
    EXPECT_NEAR(*moving.snapshot()->animationPosition, 10.1 - lag, 1e-9);

    PresentationClock still;
    still.confirm(10, 100, false, 1, fps25, lag);
    // The same sample leaves a healthy clock healthy within its 0.16 s allowance. While movement
    // is still awaited there is no such grace, and the first sample without an advance is enough.
    observe(still, 10, 100.1);
    EXPECT_EQ(still.snapshot()->phase, Phase::unhealthy);
}

TEST(EngineDrivenPresentationClock, RetargetReaimsOnlyAHealthyDisplayBeforeItsDeadline)
{
    PresentationClock clock = confirmedAtTen();
    clock.retarget(1, 100.1, lag);
    const Snapshot& s = *clock.snapshot();
    EXPECT_NEAR(*s.animationPosition, 10.09, 1e-9);
    EXPECT_DOUBLE_EQ(*s.animationObservedAt, 100.1);
    // The engine is extrapolated to 10.1: 0.01 behind it less the lag.
    EXPECT_NEAR(*s.animationRate, PresentationClock::correctedRate(1, 10.1, 10.09, lag), 1e-12);
    // Retargeting brings no news from the engine, so it must not extend the deadline; otherwise
    // repeated draws would keep a stalled playhead running.
    EXPECT_DOUBLE_EQ(*s.predictionDeadline, 100.16);

    const PresentationClock before = clock;
    clock.retarget(1, 100.2, lag); // past the deadline
    // The first retarget moved the base time to 100.1, so 100.05 is refused although it lies after
    // the confirmation.
    clock.retarget(1, 100.05, lag); // before the base time
    clock.retarget(0, 100.12, lag);
    EXPECT_EQ(clock, before);

    PresentationClock awaiting;
    awaiting.confirm(10, 100, false, 1, fps25, lag);
    const PresentationClock unchanged = awaiting;
    awaiting.retarget(1, 100.1, lag);
    EXPECT_EQ(awaiting, unchanged);
}

TEST(EngineDrivenPresentationClock, DrawnPositionStaysWithinTheMedia)
{
    struct Case {
        Snapshot snapshot;
        double duration;
        double expected;
    };
    // The floor is applied before the end of the media, so a floor of 70 in 60 s of media still
    // gives 60. The animated row would reach 59.9 + 5 × 1 = 64.9 and is cut to 60.
    const std::vector<Case> cases {
        { { .position = -0.5, .phase = Phase::healthy }, 60, 0 },
        { { .position = 59.9, .observedAt = 0, .phase = Phase::healthy, .animationRate = 1 }, 60, 60 },
        { { .position = 30, .phase = Phase::unhealthy, .minimumPosition = 31 }, 60, 31 },
        { { .position = 30, .phase = Phase::healthy, .minimumPosition = 70 }, 60, 60 },
        { { .position = 30, .phase = Phase::paused }, 0, 0 },
        { { .position = 30, .phase = Phase::paused }, -1, 30 }, // a negative duration bounds nothing
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.snapshot.positionAt(5, 1, c.duration), c.expected) << c.snapshot.position;
    }
}

TEST(EngineDrivenPresentationClock, ResetForgetsEverything)
{
    PresentationClock clock = confirmedAtTen();
    observe(clock, 10.1, 100.1);
    clock.reset();
    EXPECT_EQ(clock, PresentationClock {});
    clock.presented(5);
    EXPECT_FALSE(clock.snapshot());
}

} // namespace
} // namespace orvan
