/*
 * Steps a KeyboardContinuousMotion through its phases on a hand-driven scheduler and compares the
 * recorded values with positions worked out beforehand. From begin() the value runs linearly to a
 * first target, then goes on at step times rate until end() picks a final value and eases out to
 * it, or cancel() drops the motion. Callbacks fill the fixture's lists and counters. Settings have
 * to be changed before make(), which passes them to the constructor, and time has to advance
 * before the update that should see it.
 */
#include "Controls/KeyboardContinuousMotion.hpp"

#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {
namespace {

// For interpolated values, which carry rounding errors; clamped or directly assigned values are
// compared exactly.
constexpr double tolerance = 1e-9;

// A motion over 0…100 on a scheduler whose time starts at 0, recording what
// it shows and applies.
class KeyboardMotion : public ::testing::Test {
protected:
    // With these values the first step ends 0.2 s after begin(), and a step of 5 then moves 5 × 10
    // = 50 units a second. Without automatic updates the motion advances only when a test
    // refreshes it.
    KeyboardContinuousMotionConfiguration configuration {
        .range = { 0, 100 },
        .initialStepDuration = 0.2,
        .continuousStepsPerSecond = 10,
        .commitFrequency = 0,
        .refreshFrequency = 60,
        .easeOutDuration = 0.2,
        .automaticallySchedulesUpdates = false,
        .settlesToNextGridOnEnd = true,
        .commitsFinalValueOnEnd = true,
    };

    // Replaces and destroys the previous motion, so references from an earlier call dangle. The
    // scheduler's time, the lists and the counters carry over.
    KeyboardContinuousMotion& make()
    {
        motion = std::make_unique<KeyboardContinuousMotion>(configuration, scheduler);
        motion->onPresentation = [this](double value) { presented.push_back(value); };
        motion->onCommit = [this](double value) { committed.push_back(value); };
        motion->onContinuousBegan = [this] { ++continuousBegan; };
        motion->onSettled = [this] { ++settled; };
        return *motion;
    }
    // Moves the clock to the given time and refreshes once.
    void at(double time)
    {
        // The time is absolute, counted from the scheduler's start at 0, and is not a step from
        // the last refresh.
        scheduler.advanceTo(time);
        motion->update();
    }
    // A motion already continuous and standing still at the value, so end()
    // starts settling from exactly there.
    KeyboardContinuousMotion& standingAt(double value, double direction, double step)
    {
        // No first step makes the first update enter continuous mode, and a rate of 0 keeps the
        // value where it is. The target equals the start value, so the change of phase causes no
        // jump. Both settings stay changed for the rest of the test.
        configuration.initialStepDuration = 0;
        configuration.continuousStepsPerSecond = 0;
        auto& m = make();
        m.begin(value, direction, value, step, 0, false);
        m.update();
        return m;
    }

    // Declared before the motion, so it is destroyed after it and still exists when the motion's
    // destructor takes its timer away.
    test::ManualScheduler scheduler { 0.0 };
    std::unique_ptr<KeyboardContinuousMotion> motion;
    std::vector<double> presented;
    std::vector<double> committed;
    int continuousBegan = 0;
    int settled = 0;
};

TEST_F(KeyboardMotion, StepsLinearlyThenMovesOnAtTheContinuousRate)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    EXPECT_EQ(presented, std::vector<double> { 50 });

    // Half of the 0.2 s step, so half of the way from 50 to 55.
    at(0.1);
    EXPECT_NEAR(m.presentationValue(), 52.5, tolerance);
    EXPECT_TRUE(committed.empty()) << "nothing is applied during the first step";
    EXPECT_FALSE(m.hasEnteredContinuousMode());

    // This one refresh jumps over the end of the first step at 0.2. The continuous part counts
    // from that planned end, not from the refresh that notices it.
    at(0.3);
    EXPECT_NEAR(m.presentationValue(), 60, tolerance); // 55 + 0.1 s × 5 × 10
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_NEAR(committed[0], 60, tolerance);
    EXPECT_EQ(continuousBegan, 1);
    EXPECT_TRUE(m.isInContinuousMode());
}

TEST_F(KeyboardMotion, CommitsTheInitialTargetWhenAsked)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, true);
    // The target is committed ahead of the presentation, which still stands at the origin.
    EXPECT_EQ(committed, std::vector<double> { 55 });
    EXPECT_EQ(presented, std::vector<double> { 50 });
}

TEST_F(KeyboardMotion, ClampsEveryValueIntoItsRange)
{
    auto& m = make();
    m.begin(120, -1, -10, 5, 0, false);
    EXPECT_EQ(m.presentationValue(), 100);
    EXPECT_EQ(m.targetValue(), 0);

    // Beginning again restarts the active motion. By 2 s it would have run 1.8 s × 50 = 90 units
    // past 100 without the clamp.
    m.begin(95, 1, 100, 5, 0, false);
    at(2);
    EXPECT_EQ(m.presentationValue(), 100);
}

TEST_F(KeyboardMotion, ThrottlesCommitsToTheCommitFrequency)
{
    configuration.initialStepDuration = 0;
    configuration.commitFrequency = 10;
    auto& m = make();
    // The value is 10 times the elapsed seconds here. The 17 refreshes end at 0.34 s, after the
    // third commit is due and before a fourth at 0.4 s could be.
    m.begin(0, 1, 0, 1, 0, false);
    for (int refresh = 1; refresh <= 17; ++refresh)
        at(refresh / 50.0);
    // Due 0.1 s after the begin and after each commit, on the first refresh
    // at or after that.
    ASSERT_EQ(committed.size(), 3u);
    // One refresh of 0.02 s moves the value by 0.2, so 0.21 allows for a commit that rounding puts
    // off to the next refresh.
    EXPECT_NEAR(committed[0], 1.0, 0.21);
    EXPECT_NEAR(committed[1], 2.0, 0.21);
    EXPECT_NEAR(committed[2], 3.0, 0.21);
    EXPECT_GT(presented.size(), 10u) << "the presentation follows every refresh";
}

// The settling follows 1 − (1 − p)³ of the way from the shown value to the
// final one.
TEST_F(KeyboardMotion, SettlesWithACubicEaseOut)
{
    struct Case {
        double elapsed;
        double presented;
    };
    const Case cases[] = {
        { 0.0, 52 },
        { 0.05, 52 + (1 - 0.75 * 0.75 * 0.75) * 8 },
        { 0.1, 59 }, // 52 + 0.875 × 8
        { 0.15, 52 + (1 - 0.25 * 0.25 * 0.25) * 8 },
    };
    // With a step of 10 the next grid value above 52 is 60, which leaves 8 to settle. The clock is
    // still at 0 when end() is called, so the elapsed times below are also absolute ones.
    auto& m = standingAt(52, 1, 10);
    ASSERT_EQ(m.end(), 60);
    for (const auto& c : cases) {
        at(c.elapsed);
        EXPECT_NEAR(m.presentationValue(), c.presented, tolerance) << "after " << c.elapsed << " s";
        EXPECT_TRUE(m.isActive());
        EXPECT_EQ(settled, 0);
    }
    at(0.2);
    // Exact on purpose: the last refresh has to land on the final value itself, not near it.
    EXPECT_EQ(m.presentationValue(), 60);
    EXPECT_EQ(presented.back(), 60);
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(m.isActive());
    EXPECT_FALSE(m.isSettling());

    at(0.3);
    EXPECT_EQ(settled, 1) << "settles once";
}

TEST_F(KeyboardMotion, EndsOnTheNextGridValueBeyondTheShownOne)
{
    struct Case {
        double shown;
        double direction;
        bool settlesToGrid;
        double expected;
    };
    // With a step of 5, 57.3 lies between the grid values 55 and 60 and the direction picks one.
    // With the grid switched off the shown value is itself the final one.
    const Case cases[] = {
        { 57.3, 1, true, 60 },
        { 57.3, -1, true, 55 },
        { 60, 1, true, 65 }, // on the grid: one full step
        { 60, -1, true, 55 },
        { 98, 1, true, 100 }, // clamped
        { 57.3, 1, false, 57.3 },
    };
    for (const auto& c : cases) {
        configuration.settlesToNextGridOnEnd = c.settlesToGrid;
        auto& m = standingAt(c.shown, c.direction, 5);
        const auto final = m.end();
        ASSERT_TRUE(final) << c.shown;
        EXPECT_NEAR(*final, c.expected, tolerance) << c.shown << " direction " << c.direction;
        // The list grows over all the cases, and standingAt() already commits the shown value, so
        // only the last entry belongs to this end().
        ASSERT_FALSE(committed.empty());
        EXPECT_EQ(committed.back(), *final) << "the final value is committed at once";
    }
}

TEST_F(KeyboardMotion, EndDuringTheFirstStepSettlesOnTheFirstTarget)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.1);
    EXPECT_EQ(m.end(), 55);
    EXPECT_TRUE(m.isSettling());
    EXPECT_EQ(m.end(), std::nullopt) << "already settling";
    // Settling began at 0.1 and lasts 0.2 s, so it is over at 0.3.
    at(0.35);
    EXPECT_EQ(m.presentationValue(), 55);
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(m.end(), std::nullopt) << "idle";
}

TEST_F(KeyboardMotion, LeavesTheFinalValueUncommittedWhenAsked)
{
    configuration.commitsFinalValueOnEnd = false;
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    // No update runs in this test, so a commit could come only from begin() or end().
    EXPECT_EQ(m.end(), 55);
    EXPECT_TRUE(committed.empty());
}

TEST_F(KeyboardMotion, ANewStepChangesOnlyTheContinuousSpeed)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.1);
    const auto shown = presented.size();
    // The first step still ends at 55 at 0.2; only the movement after it uses the new step of 10.
    m.updateStep(10, 0);
    EXPECT_NEAR(m.presentationValue(), 52.5, tolerance) << "the first step goes on as planned";
    EXPECT_EQ(presented.size(), shown + 1) << "only the update's own presentation";
    at(0.3);
    EXPECT_NEAR(m.presentationValue(), 65, tolerance); // 55 + 0.1 s × 10 × 10

    // In continuous mode it goes on from the shown value at the new speed.
    m.updateStep(1, 0);
    at(0.5);
    EXPECT_NEAR(m.presentationValue(), 67, tolerance); // 65 + 0.2 s × 1 × 10
    m.updateStep(0, 0);
    EXPECT_EQ(m.continuousStep(), 1) << "a step that is not positive is ignored";
}

TEST_F(KeyboardMotion, TurnsInMidStepTowardAFreshFirstTarget)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.1);
    // The turn starts a new step of 0.2 s from the shown 52.5, which lasts until 0.3 instead of
    // ending at 0.2 as the old one would have.
    m.updateDirection(-1, 47.5);
    EXPECT_EQ(m.targetValue(), 47.5);
    at(0.2);
    EXPECT_NEAR(m.presentationValue(), 50, tolerance) << "half way from 52.5 to 47.5";
    at(0.3);
    EXPECT_NEAR(m.presentationValue(), 47.5, tolerance) << "the fresh first step lasts the full duration";
    EXPECT_FALSE(m.hasEnteredContinuousMode());
    at(0.4);
    EXPECT_NEAR(m.presentationValue(), 42.5, tolerance); // 47.5 − 0.1 s × 5 × 10
    EXPECT_TRUE(m.hasEnteredContinuousMode());
}

TEST_F(KeyboardMotion, TurnsInContinuousModeFromTheShownValue)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.4);
    EXPECT_NEAR(m.presentationValue(), 65, tolerance);
    // Once continuous, the target follows the shown value, so 30 is dropped and only the direction
    // changes. From 65 the value then falls 0.1 s × 50 = 5 to 60.
    m.updateDirection(-1, 30);
    EXPECT_NEAR(m.targetValue(), 65, tolerance) << "an initial target means nothing once continuous";
    at(0.5);
    EXPECT_NEAR(m.presentationValue(), 60, tolerance);
    m.updateDirection(0, std::nullopt);
    m.updateDirection(std::numeric_limits<double>::quiet_NaN(), std::nullopt);
    EXPECT_EQ(m.direction(), -1) << "no direction turns nothing";
}

TEST_F(KeyboardMotion, AResolvedFirstTargetRestartsTheStepButKeepsItsEnd)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.1);
    // The step still ends at 0.2 as first planned, so the way from 50 to 54 is covered in the 0.1
    // s that remain.
    m.resolveInitialTarget(54);
    EXPECT_EQ(presented.back(), 50) << "back to the origin";
    at(0.15);
    EXPECT_NEAR(m.presentationValue(), 52, tolerance) << "half of the remaining 0.1 s toward 54";
    at(0.2);
    EXPECT_NEAR(m.presentationValue(), 54, tolerance);
    at(0.3);
    EXPECT_NEAR(m.presentationValue(), 59, tolerance) << "continuous from the resolved target";

    m.resolveInitialTarget(10);
    EXPECT_NEAR(m.targetValue(), 59, tolerance) << "ignored once continuous";
}

TEST_F(KeyboardMotion, EntersContinuousModeAtOnceFromTheShownValue)
{
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    at(0.1);
    // Movement at 50 units a second starts from the shown 52.5 and the target 55 is dropped; the
    // first step would have shown just 55 at 0.2.
    m.beginContinuousModeImmediately();
    EXPECT_EQ(continuousBegan, 1);
    EXPECT_TRUE(m.isInContinuousMode());
    at(0.2);
    EXPECT_NEAR(m.presentationValue(), 57.5, tolerance); // 52.5 + 0.1 s × 5 × 10
    m.beginContinuousModeImmediately();
    EXPECT_EQ(continuousBegan, 1);
}

TEST_F(KeyboardMotion, CancelStopsWithoutAnyCallback)
{
    configuration.automaticallySchedulesUpdates = true;
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    // Removes the value that begin() presented, so anything found later came after the cancel.
    presented.clear();
    m.cancel();
    EXPECT_FALSE(m.isActive());
    EXPECT_FALSE(m.hasRefreshTimer());
    // Gives a timer left behind by cancel() a full second in which to fire.
    scheduler.advanceTo(1);
    m.update();
    EXPECT_TRUE(presented.empty());
    EXPECT_TRUE(committed.empty());
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(m.end(), std::nullopt);
}

TEST_F(KeyboardMotion, DrivesItselfFromItsRefreshTimerUntilSettled)
{
    configuration.automaticallySchedulesUpdates = true;
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    EXPECT_TRUE(m.hasRefreshTimer());
    scheduler.advanceTo(0.5);
    // Half a second at 60 refreshes a second gives about 30 presentations; 25 leaves some margin.
    EXPECT_GT(presented.size(), 25u);
    // The exact position at 0.5 s is 55 + 0.3 × 50 = 70. The last timer refresh may lie up to 1/60
    // s earlier, which is about 0.83 units.
    EXPECT_NEAR(m.presentationValue(), 70, 1.0);
    // The shown value may be just below 70 or on it, which leads to different grid values, so the
    // test compares with whatever end() returned.
    const auto final = m.end();
    scheduler.advanceTo(0.75);
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(m.presentationValue(), final);
    EXPECT_FALSE(m.hasRefreshTimer());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Destroying a running motion takes its timer with it.
    m.begin(50, 1, 55, 5, 0, false);
    // From here on the reference m dangles and must not be used.
    motion.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A refresh frequency of 0, below it or not finite would be an endless or
// negative interval: the motion then runs no timer, and is driven from
// outside as usual.
TEST_F(KeyboardMotion, RunsNoTimerWithoutAUsableRefreshFrequency)
{
    const double frequencies[] = { 0, -60, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity() };
    for (const double frequency : frequencies) {
        configuration.automaticallySchedulesUpdates = true;
        configuration.refreshFrequency = frequency;
        auto& m = make();
        m.begin(50, 1, 55, 5, 0, false);
        EXPECT_FALSE(m.refreshInterval()) << frequency;
        EXPECT_FALSE(m.hasRefreshTimer()) << frequency;
        EXPECT_EQ(scheduler.pendingCount(), 0u) << frequency;
        // A relative advance, because the scheduler's time carries over from one frequency to the
        // next. 0.1 s is half of the first step, so the motion is still active.
        scheduler.advance(0.1);
        m.update();
        EXPECT_TRUE(m.isActive());
    }
}

TEST_F(KeyboardMotion, CommitsOnEveryUpdateWithoutAPositiveCommitFrequency)
{
    const double frequencies[] = { 0, -1, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity() };
    for (const double frequency : frequencies) {
        configuration.commitFrequency = frequency;
        // An interval of 0 makes a commit due at every update. Each frequency needs a new motion,
        // since the configuration is handed over at construction.
        EXPECT_EQ(make().commitInterval(), 0) << frequency;
    }
    // This is above the refresh frequency of 60, yet the interval follows the commit frequency
    // alone.
    configuration.commitFrequency = 120;
    EXPECT_NEAR(make().commitInterval(), 1.0 / 120, tolerance);
}

// Without a first step the motion is continuous from its first update, and
// an ease-out of no length is over at its first update.
TEST_F(KeyboardMotion, PhasesOfNoLengthAreSkipped)
{
    configuration.initialStepDuration = 0;
    configuration.easeOutDuration = 0;
    auto& m = make();
    m.begin(50, 1, 55, 5, 0, false);
    // No time has passed since begin(), so the value moves straight to the first target, 55, and
    // no further.
    m.update();
    EXPECT_TRUE(m.hasEnteredContinuousMode());
    EXPECT_EQ(m.presentationValue(), 55);
    // 55 is on the grid already, so the motion goes one full step on to 60.
    EXPECT_EQ(m.end(), 60);
    m.update();
    EXPECT_EQ(m.presentationValue(), 60);
    EXPECT_EQ(settled, 1);

    // A negative first step neither runs backward nor leaps ahead.
    configuration.initialStepDuration = -5;
    // The clock still stands at 0. Taken as a step that ended 5 s ago, the duration would add 5 ×
    // 50 = 250 units and show the upper limit of 100 instead of 55.
    auto& other = make();
    other.begin(50, 1, 55, 5, 0, false);
    other.update();
    EXPECT_EQ(other.presentationValue(), 55);
}

} // namespace
} // namespace orvan
