/*
 * Drives a KeyboardTimeNavigation through presses, holds, turns, releases and jumps on a clock
 * that the tests move by hand. The fixture hooks the navigation's callbacks up to recording
 * vectors; a test then acts, moves the time with at() and compares the records and the getters
 * with worked-out numbers. Those numbers come mainly from the values in press(): the first step
 * goes from 10 to 15 in 0.25 s, and after that the value runs at 5 × 10 = 50 a second.
 */
#include "Playback/Movement/KeyboardTimeNavigation.hpp"

#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// Allows for rounding where the expected value comes out of elapsed times. Values that are clamped
// or passed through, such as a landing at 0 or 100, are compared exactly instead.
constexpr double tolerance = 1e-9;
using Direction = KeyboardNavigationDirection;
using Release = KeyboardNavigationRelease;

struct PreviewTarget {
    double target;
    Direction direction;
    bool isContinuous;
};

struct PreviewEnded {
    double target;
    bool resumePlayback;
    Release release;
};

// A navigation over a 100 s medium on a scheduler whose time starts at 0, with
// the built-in policy: previews at 120 a second, a 0.2 s ease-out on release
// and 0.2 s single jumps.
class KeyboardTimeNavigationTest : public ::testing::Test {
protected:
    KeyboardTimeNavigationTest()
    {
        // Shown values go to their own vector and leave no entry in events, so an expected event
        // list need not allow for one entry per update.
        navigation.onPresentation = [this](double value) { presented.push_back(value); };
        navigation.onPreviewBegan = [this](Direction direction, bool allowsAudio) {
            events.push_back(std::string("began ") + (direction == Direction::forward ? "forward" : "backward")
                + (allowsAudio ? " with audio" : ""));
        };
        navigation.onPreviewDirectionChanged = [this](Direction direction) {
            events.push_back(std::string("turned ") + (direction == Direction::forward ? "forward" : "backward"));
        };
        // The event list gets only a word, which is enough to check the order, while the arguments
        // go to a separate vector where numbers can be compared with a tolerance. onPreviewEnded
        // below is split in the same way.
        navigation.onPreviewTarget = [this](double target, Direction direction, bool isContinuous) {
            events.push_back("target");
            targets.push_back({ target, direction, isContinuous });
        };
        navigation.onPreviewEnded = [this](double target, bool resumePlayback, Release release) {
            events.push_back("ended");
            ended.push_back({ target, resumePlayback, release });
        };
        navigation.onSettled = [this] { events.push_back("settled"); };
    }

    // A press 10 s into the medium, 5 s steps, a 0.25 s hold threshold and
    // 10 steps a second.
    KeyboardTimeNavigation::Press press(Direction direction = Direction::forward) const
    {
        // Returned by value, so a test can change single fields of its copy before begin(). The
        // first target is 10 + 5 = 15, or 10 − 5 = 5 backward.
        return {
            .from = 10,
            .presentationOrigin = std::nullopt,
            .duration = 100,
            .direction = direction,
            .step = 5,
            .holdThreshold = 0.25,
            .continuousStepsPerSecond = 10,
            .submitsInitialTarget = true,
            .previewAllowsAudio = true,
        };
    }
    // The time is absolute on the scheduler and not relative to the previous call, so a test that
    // begins later than 0 has to add its own start. update() must follow the advance, because it
    // makes the navigation evaluate its motion at the new time.
    void at(double time)
    {
        scheduler.advanceTo(time);
        navigation.update();
    }
    // Leaves out the target reported for a first step, which has isContinuous false, so that a
    // count covers the previews of the hold alone.
    std::vector<PreviewTarget> continuousTargets() const
    {
        std::vector<PreviewTarget> result;
        for (const auto& target : targets)
            if (target.isContinuous)
                result.push_back(target);
        return result;
    }

    test::ManualScheduler scheduler { 0.0 };
    // Declared after the scheduler because members are initialised in declaration order and this
    // one is constructed from it.
    KeyboardTimeNavigation navigation { scheduler };
    std::vector<double> presented;
    std::vector<std::string> events;
    std::vector<PreviewTarget> targets;
    std::vector<PreviewEnded> ended;
};

// The events, the first target and the first shown value are checked before any at(), so begin()
// itself has to report them. Half of the 0.25 s threshold then covers half of the step: 10 + 0.5 ×
// 5 = 12.5.
TEST_F(KeyboardTimeNavigationTest, APressReportsItsFirstTargetAndStepsTowardIt)
{
    navigation.begin(press());
    EXPECT_TRUE(navigation.isHeld());
    EXPECT_TRUE(navigation.isActive());
    EXPECT_EQ(navigation.direction(), Direction::forward);
    EXPECT_EQ(events, (std::vector<std::string> { "began forward with audio", "target" }));
    EXPECT_EQ(targets[0].target, 15);
    EXPECT_FALSE(targets[0].isContinuous);
    EXPECT_EQ(navigation.requestedTarget(), 15);
    EXPECT_EQ(presented, std::vector<double> { 10 });

    at(0.125);
    EXPECT_NEAR(*navigation.presentationValue(), 12.5, tolerance);
    EXPECT_EQ(targets.size(), 1u) << "no preview targets during the first step";
}

// The shown value and the step have separate starting points: the display begins at 12, but the
// target is 10 + 5 = 15 and not 17.
TEST_F(KeyboardTimeNavigationTest, StartsTheShownValueAtThePresentationOrigin)
{
    auto shifted = press();
    shifted.presentationOrigin = 12;
    shifted.submitsInitialTarget = false;
    navigation.begin(shifted);
    EXPECT_EQ(presented, std::vector<double> { 12 });
    EXPECT_EQ(navigation.requestedTarget(), 15) << "the step is still taken from `from`";
    EXPECT_TRUE(targets.empty()) << "the first target is reported only when asked";
}

// The cases share one navigation, so a refused press must also leave no state behind for the next
// one. NaN has its own row because it compares false with everything, and a check such as duration
// <= 0 alone would let it through.
TEST_F(KeyboardTimeNavigationTest, IgnoresPressesWithoutADurationOrAStep)
{
    struct Case {
        const char* name;
        double duration;
        double step;
    };
    const Case cases[] = {
        { "zero duration", 0, 5 },
        { "zero step", 100, 0 },
        { "negative step", 100, -5 },
        { "no duration", std::numeric_limits<double>::quiet_NaN(), 5 },
    };
    for (const auto& c : cases) {
        auto invalid = press();
        invalid.duration = c.duration;
        invalid.step = c.step;
        navigation.begin(invalid);
        EXPECT_FALSE(navigation.isHeld()) << c.name;
        EXPECT_EQ(navigation.motion(), nullptr) << c.name;
        EXPECT_TRUE(events.empty()) << c.name;
        EXPECT_TRUE(presented.empty()) << c.name;
    }
}

// The pointer comparison checks that the running motion was kept rather than rebuilt. Reversing a
// hold goes through changeDirection(), not through another begin().
TEST_F(KeyboardTimeNavigationTest, IgnoresASecondPressWhileHeld)
{
    navigation.begin(press());
    const auto* motion = navigation.motion();
    events.clear();
    navigation.begin(press(Direction::backward));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(navigation.motion(), motion);
    EXPECT_EQ(navigation.direction(), Direction::forward);
}

// From 0 the first target would be 0 − 5 = −5, which the clamp turns into 0, the origin itself.
// The hold is still a valid one: after a full second the value remains 0, and end() returns 0
// rather than no value.
TEST_F(KeyboardTimeNavigationTest, ABackwardPressAtTheStartStaysAtTheStart)
{
    auto atStart = press(Direction::backward);
    atStart.from = 0;
    navigation.begin(atStart);
    EXPECT_EQ(events, std::vector<std::string> { "began backward with audio" })
        << "a first target equal to the origin is not reported, even when asked";
    EXPECT_EQ(navigation.requestedTarget(), 0);
    at(1);
    EXPECT_EQ(navigation.presentationValue(), 0);
    EXPECT_EQ(navigation.end(false), 0);

    // Near the start the first target is clamped to it and reported.
    events.clear();
    targets.clear();
    // 2 − 5 = −3 becomes 0, which now differs from the origin. The press is taken because end()
    // above has released the first one.
    atStart.from = 2;
    navigation.begin(atStart);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].target, 0);
}

// Released before the hold threshold, the press is a single jump to the first
// target; released after it, the hold ends where the value is shown.
TEST_F(KeyboardTimeNavigationTest, EndsAsASinglePressOrAContinuousHold)
{
    struct Case {
        double releasedAt;
        Release release;
        double finalTarget;
    };
    // The threshold still belongs to the single press, so a release at exactly 0.25 s is not a
    // hold. A release at 0.1 s also ends at 15, although the value shown at that moment is 10 +
    // 0.4 × 5 = 12.
    const Case cases[] = {
        { 0.1, Release::singlePress, 15 },
        { 0.25, Release::singlePress, 15 },
        { 0.5, Release::continuousHold, 27.5 }, // 15 + 0.25 s × 5 × 10
    };
    for (const auto& c : cases) {
        ended.clear();
        scheduler.advanceTo(10);
        // Reading the start back from the scheduler keeps the release offsets right whatever time
        // the earlier cases have reached. The previous motion may still be easing out here;
        // begin() takes the press all the same, since nothing is held.
        const double start = scheduler.now();
        navigation.begin(press());
        at(start + c.releasedAt);
        const auto finalTarget = navigation.end(true);
        ASSERT_TRUE(finalTarget) << c.releasedAt;
        EXPECT_NEAR(*finalTarget, c.finalTarget, tolerance) << c.releasedAt;
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_NEAR(ended[0].target, c.finalTarget, tolerance);
        EXPECT_TRUE(ended[0].resumePlayback);
        EXPECT_EQ(ended[0].release, c.release) << c.releasedAt;
        EXPECT_FALSE(navigation.isHeld());
        EXPECT_EQ(navigation.direction(), std::nullopt);
        EXPECT_TRUE(navigation.isActive()) << "the motion eases out";
        // A release is consumed once: the second end() returns no target and does not call
        // onPreviewEnded, so the count below stays at 1.
        EXPECT_EQ(navigation.end(true), std::nullopt) << "nothing held any more";
        EXPECT_EQ(ended.size(), 1u);
    }
}

// Refreshes 16 to 30 give the 15 targets, because refresh 15 falls on 0.25 s, which still belongs
// to the first step. Refreshes are 1/60 s apart, longer than the 1/120 s between previews, so none
// is skipped. The last one, at 0.5 s, reports 15 + 0.25 × 50 = 27.5.
TEST_F(KeyboardTimeNavigationTest, SubmitsContinuousTargetsAtThePreviewFrequencyWhileHeld)
{
    navigation.begin(press());
    for (int refresh = 1; refresh <= 30; ++refresh)
        at(refresh / 60.0);
    const auto continuous = continuousTargets();
    // Continuous from 0.25 s on; at 60 refreshes a second every refresh is
    // due for 120 previews a second.
    ASSERT_EQ(continuous.size(), 15u);
    for (const auto& target : continuous)
        EXPECT_EQ(target.direction, Direction::forward);
    EXPECT_NEAR(continuous.back().target, 27.5, tolerance);
    EXPECT_NEAR(presented.back(), 27.5, tolerance);

    navigation.end(false);
    at(0.6);
    EXPECT_EQ(continuousTargets().size(), 15u) << "no preview targets while easing out";
}

// The release at 0.5 s and the 0.2 s ease-out put the end of the motion at 0.7 s, so 0.6 s looks
// at it on the way and 0.75 s afterwards. Once settled, the getters return no value rather than
// the last one.
TEST_F(KeyboardTimeNavigationTest, EasesOutAfterTheReleaseAndReportsTheSettling)
{
    navigation.begin(press());
    at(0.5);
    navigation.end(false);
    events.clear();
    at(0.6);
    EXPECT_NEAR(*navigation.presentationValue(), 27.5, tolerance) << "a continuous hold ends where shown";
    at(0.75);
    EXPECT_EQ(events, std::vector<std::string> { "settled" });
    EXPECT_FALSE(navigation.isActive());
    EXPECT_EQ(navigation.presentationValue(), std::nullopt);
    EXPECT_EQ(navigation.requestedTarget(), std::nullopt);
}

// The turn starts the threshold anew at 0.125 s, so the new first step lasts until 0.375 s. The
// release at that time is therefore still a single press, although the hold as a whole has lasted
// longer than 0.25 s.
TEST_F(KeyboardTimeNavigationTest, TurnsInTheFirstStepTowardANewSingleTarget)
{
    navigation.begin(press());
    at(0.125);
    events.clear();
    navigation.changeDirection(Direction::backward, 5);
    EXPECT_EQ(events, (std::vector<std::string> { "turned backward", "target" }));
    EXPECT_NEAR(targets.back().target, 7.5, tolerance) << "shown 12.5 minus one step";
    EXPECT_EQ(targets.back().direction, Direction::backward);
    EXPECT_FALSE(targets.back().isContinuous);
    EXPECT_EQ(navigation.direction(), Direction::backward);

    at(0.25);
    EXPECT_NEAR(*navigation.presentationValue(), 10, tolerance) << "half way from 12.5 to 7.5";
    at(0.375);
    EXPECT_NEAR(*navigation.presentationValue(), 7.5, tolerance) << "a fresh first step of the full threshold";
    const auto finalTarget = navigation.end(false);
    EXPECT_NEAR(*finalTarget, 7.5, tolerance);
    EXPECT_EQ(ended.back().release, Release::singlePress);
}

// In continuous mode a turn takes no single step. The target reported is the shown 27.5 itself,
// and the value then runs back at 50 a second, reaching 27.5 − 0.1 × 50 = 22.5 at 0.6 s.
TEST_F(KeyboardTimeNavigationTest, TurnsInContinuousModeFromTheShownValue)
{
    navigation.begin(press());
    at(0.5);
    events.clear();
    navigation.changeDirection(Direction::backward, 5);
    EXPECT_EQ(events, (std::vector<std::string> { "turned backward", "target" }));
    EXPECT_NEAR(targets.back().target, 27.5, tolerance);
    EXPECT_TRUE(targets.back().isContinuous);
    at(0.6);
    EXPECT_NEAR(*navigation.presentationValue(), 22.5, tolerance);
    EXPECT_EQ(continuousTargets().back().direction, Direction::backward);
}

// A turn without a hold is not saved up for the next press, which still heads for 10 + 5 = 15.
// Repeated calls with the held direction produce neither a turn nor a target.
TEST_F(KeyboardTimeNavigationTest, TurningToTheHeldDirectionOrWithoutAHoldDoesNothing)
{
    navigation.changeDirection(Direction::backward, 5);
    EXPECT_TRUE(events.empty());

    navigation.begin(press());
    events.clear();
    navigation.changeDirection(Direction::forward, 5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(navigation.requestedTarget(), 15);
}

// Unlike end(), cancel() drops the motion at once, with no final target and no ease-out, so
// neither "ended" nor "settled" follows. The update at 1 s checks that nothing is reported late.
TEST_F(KeyboardTimeNavigationTest, CancelDropsEverythingWithoutReporting)
{
    navigation.begin(press());
    at(0.5);
    events.clear();
    navigation.cancel();
    EXPECT_FALSE(navigation.isHeld());
    EXPECT_FALSE(navigation.isActive());
    EXPECT_EQ(navigation.motion(), nullptr);
    EXPECT_EQ(navigation.direction(), std::nullopt);
    EXPECT_EQ(navigation.end(true), std::nullopt);
    at(1);
    EXPECT_TRUE(events.empty());
}

// A jump glides the shown value with the ease 1 − (1 − p)³ over the single
// step duration, reporting only presentations and the settling.
TEST_F(KeyboardTimeNavigationTest, AnimatesAJumpWithACubicEaseOut)
{
    struct Case {
        double elapsed;
        double presented;
    };
    // With p = elapsed / 0.2, the first row has p = 0.25 and gives 10 + 0.578125 × 20 = 21.5625;
    // the third has p = 0.75 and gives 29.6875. The rows must stay in rising order, since they
    // sample one running jump.
    const Case cases[] = {
        { 0.05, 10 + (1 - 0.75 * 0.75 * 0.75) * 20 },
        { 0.1, 27.5 }, // 10 + 0.875 × 20
        { 0.15, 10 + (1 - 0.25 * 0.25 * 0.25) * 20 },
        { 0.2, 30 },
    };
    navigation.animateJump(10, 30, 100);
    EXPECT_FALSE(navigation.isHeld());
    EXPECT_EQ(navigation.requestedTarget(), 30);
    for (const auto& c : cases) {
        at(c.elapsed);
        EXPECT_NEAR(presented.back(), c.presented, tolerance) << "after " << c.elapsed << " s";
    }
    EXPECT_EQ(events, std::vector<std::string> { "settled" });
    EXPECT_FALSE(navigation.isActive());
}

// Destinations outside 0 to 100 are cut to the nearer end, so 130 lands at 100 and −20 at 0.
TEST_F(KeyboardTimeNavigationTest, JumpsNoFurtherThanTheMedia)
{
    struct Case {
        double from;
        double to;
        double landsAt;
    };
    const Case cases[] = {
        { 90, 130, 100 },
        { 10, -20, 0 },
        { 40, 40.5, 40.5 }, // shorter than the grid step of 1
    };
    for (const auto& c : cases) {
        events.clear();
        navigation.animateJump(c.from, c.to, 100);
        // 0.3 s outlasts the 0.2 s jump, so each case has settled before the next one starts. The
        // time is taken from now() because the cases share one scheduler.
        at(scheduler.now() + 0.3);
        EXPECT_EQ(presented.back(), c.landsAt) << c.from << " to " << c.to;
        EXPECT_EQ(events, std::vector<std::string> { "settled" });
    }
}

// With a duration of 0 no jump starts, yet the held press is dropped all the same. Both records
// are cleared first because begin() has already written to them.
TEST_F(KeyboardTimeNavigationTest, AJumpWithoutADurationOnlyCancels)
{
    navigation.begin(press());
    events.clear();
    presented.clear();
    navigation.animateJump(10, 30, 0);
    EXPECT_FALSE(navigation.isHeld());
    EXPECT_EQ(navigation.motion(), nullptr);
    at(1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(presented.empty());
}

// The jump takes over at 0.5 s and is done at 0.7 s. The hold it replaces gets no "ended" event,
// so a user of onPreviewEnded cannot count on one call for each press.
TEST_F(KeyboardTimeNavigationTest, AJumpReplacesAHold)
{
    navigation.begin(press());
    at(0.5);
    events.clear();
    navigation.animateJump(27.5, 50, 100);
    at(0.8);
    EXPECT_EQ(presented.back(), 50);
    EXPECT_EQ(events, std::vector<std::string> { "settled" }) << "a jump never reports a hold";
}

// At 0.1 s the first step shows 10 + 0.4 × 5 = 12. Continuous mode goes on from that shown value
// and not from the target 15, and a step of 1 at 10 steps a second adds 1 in the next 0.1 s,
// giving 13.
TEST_F(KeyboardTimeNavigationTest, ForwardsStepChangesAndAnImmediateContinuousMode)
{
    navigation.begin(press());
    at(0.1);
    navigation.beginContinuousModeImmediately();
    EXPECT_TRUE(navigation.motion()->isInContinuousMode());
    navigation.updateStep(1);
    at(0.2);
    EXPECT_NEAR(*navigation.presentationValue(), 12 + 0.1 * 1 * 10, tolerance);
    // A step of 0 is ignored, so the earlier step of 1 stays in force.
    navigation.updateStep(0);
    EXPECT_EQ(navigation.motion()->continuousStep(), 1);
    EXPECT_EQ(navigation.motion()->gridOrigin(), 0);
}

TEST_F(KeyboardTimeNavigationTest, ARestartedFirstStepHeadsForTheResolvedTarget)
{
    navigation.begin(press());
    at(0.125);
    navigation.resolveInitialTarget(14);
    EXPECT_EQ(presented.back(), 10);
    at(0.25);
    EXPECT_NEAR(*navigation.presentationValue(), 14, tolerance);
    EXPECT_EQ(navigation.end(false), 14);
}

// cancel() drops the motion while the update that reports the settling is still running, so that
// update must not use the motion after the callback. The final 30 has to be presented before
// onSettled is called.
TEST_F(KeyboardTimeNavigationTest, ACallbackMayCancelTheNavigationThatCallsIt)
{
    navigation.onSettled = [this] { navigation.cancel(); };
    navigation.animateJump(10, 30, 100);
    at(0.3);
    EXPECT_EQ(navigation.motion(), nullptr);
    EXPECT_EQ(presented.back(), 30);
}

} // namespace
} // namespace orvan
