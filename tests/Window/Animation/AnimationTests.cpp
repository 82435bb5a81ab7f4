// Fades on the manual clock: the curves, and what happens to an animation
// that is replaced or removed.
#include "ManualScheduler.hpp"
#include "Platform/Display/Link/DisplayLink.hpp"
#include "Window/Animation/Fader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvan {
namespace {

// The ease-out row mirrors the ease-in row, one minus the value at the opposite time: 1 - 0.0935 =
// 0.9065 and 1 - 0.6219 = 0.3781. Ease-in-ease-out is its own mirror, so its half is exactly 0.5.
TEST(AnimationCurve, FollowsTheStandardTimingCurves)
{
    const struct {
        AnimationCurve curve;
        double quarter, half, threeQuarters;
    } cases[] = {
        { AnimationCurve::linear, 0.25, 0.5, 0.75 },
        { AnimationCurve::easeIn, 0.0935, 0.3154, 0.6219 },
        { AnimationCurve::easeOut, 0.3781, 0.6846, 0.9065 },
        { AnimationCurve::easeInEaseOut, 0.1292, 0.5, 0.8708 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.curve));
        EXPECT_NEAR(AnimationCurves::progress(each.curve, 0.25), each.quarter, 1e-3);
        EXPECT_NEAR(AnimationCurves::progress(each.curve, 0.5), each.half, 1e-3);
        EXPECT_NEAR(AnimationCurves::progress(each.curve, 0.75), each.threeQuarters, 1e-3);
        // The start has to be exactly 0 and the end may miss 1 by a rounding error. A NaN progress
        // counts as the start, so it never reaches a drawn value.
        EXPECT_EQ(AnimationCurves::progress(each.curve, 0), 0);
        EXPECT_NEAR(AnimationCurves::progress(each.curve, 1), 1, 1e-9);
        EXPECT_EQ(AnimationCurves::progress(each.curve, std::nan("")), 0);
    }
}

// A fader driven through its timers, with the values it shows on the way.
TEST(Fader, AnimatesOnTheSchedulersClockAndCompletesByTimer)
{
    test::ManualScheduler scheduler;
    Fader fader(scheduler, 0);
    int completions = 0;
    fader.animate(1, 0.4, AnimationCurve::easeIn, [&] { ++completions; });
    EXPECT_EQ(fader.value(), 1) << "the model value is the target at once";
    EXPECT_EQ(fader.presentationValue(), 0);
    scheduler.advance(0.1);
    // 0.1 s of 0.4 s is a quarter of the way, and 0.3 s below is three quarters, so both values
    // come from the ease-in row of the curve table.
    EXPECT_NEAR(fader.presentationValue(), 0.0935, 1e-3);
    scheduler.advance(0.2);
    EXPECT_NEAR(fader.presentationValue(), 0.6219, 1e-3);
    EXPECT_EQ(completions, 0);
    scheduler.advance(0.1);
    EXPECT_EQ(completions, 1) << "the end comes by timer, without a frame";
    EXPECT_EQ(fader.presentationValue(), 1);
    EXPECT_FALSE(fader.isAnimating());
    // A further second would show an end timer that fires again.
    scheduler.advance(1);
    EXPECT_EQ(completions, 1);
}

TEST(Fader, ANewTargetStartsFromTheValueOnScreen)
{
    test::ManualScheduler scheduler;
    Fader fader(scheduler, 0);
    std::vector<char> completed;
    fader.animate(1, 0.4, AnimationCurve::linear, [&] { completed.push_back('a'); });
    scheduler.advance(0.1);
    fader.animate(0, 0.5, AnimationCurve::linear, [&] { completed.push_back('b'); });
    // The first fade stood at 0.1 / 0.4 = 0.25 when it was replaced, and the second begins there
    // instead of at the old target 1.
    EXPECT_NEAR(fader.presentationValue(), 0.25, 1e-9);
    EXPECT_TRUE(completed.empty()) << "a replaced completion runs on a later turn, never inside the call";
    // Runs what is already due without moving the clock, so only the replaced fade's completion
    // can arrive here.
    scheduler.runDue();
    EXPECT_EQ(completed, std::vector<char>({ 'a' }));
    scheduler.advance(0.25);
    // Half of the 0.5 s has passed, so half of the way from 0.25 down to 0 is left: 0.125.
    EXPECT_NEAR(fader.presentationValue(), 0.125, 1e-9);
    scheduler.advance(0.25);
    EXPECT_EQ(completed, std::vector<char>({ 'a', 'b' }));
    EXPECT_EQ(fader.presentationValue(), 0);
}

TEST(Fader, RemovingTheAnimationShowsTheModelValueAndStillCompletesOnce)
{
    test::ManualScheduler scheduler;
    Fader fader(scheduler, 0);
    int completions = 0;
    fader.animate(0.8, 1, AnimationCurve::easeOut, [&] { ++completions; });
    scheduler.advance(0.5);
    fader.removeAnimations();
    // Left alone, the fade would show about 0.8 * 0.6846 = 0.55 at this point.
    EXPECT_EQ(fader.presentationValue(), 0.8);
    EXPECT_FALSE(fader.isAnimating());
    // Goes well past the fade's original end at 1 s, so a completion from both the removal and the
    // old end timer would count as two.
    scheduler.advance(2);
    EXPECT_EQ(completions, 1);
}

TEST(Fader, ADurationThatIsNotAboveZeroSetsTheValueAtOnce)
{
    // NaN compares false with everything, so it has to be covered apart from zero and the negative
    // values.
    for (const double duration : { 0.0, -1.0, std::nan(""), -std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(duration);
        test::ManualScheduler scheduler;
        Fader fader(scheduler, 0.3);
        int completions = 0;
        fader.animate(1, duration, AnimationCurve::easeInEaseOut, [&] { ++completions; });
        EXPECT_EQ(fader.presentationValue(), 1);
        EXPECT_FALSE(fader.isAnimating());
        // The value changes inside the call but the completion still waits for a later turn, as it
        // does for a replaced fade.
        EXPECT_EQ(completions, 0);
        scheduler.runDue();
        EXPECT_EQ(completions, 1);
    }
}

TEST(DisplayLink, PacesAtTheScreensRateAndAt60HzWithoutOne)
{
    // A rate that is not a positive finite number falls back to 1/60 s. Plain division would give
    // an endless interval for 0, a negative one for -30 and zero for infinity.
    const struct {
        double rate;
        double interval;
    } cases[] = {
        { 60, 1.0 / 60 },
        { 144, 1.0 / 144 },
        { 0, 1.0 / 60 },
        { -30, 1.0 / 60 },
        { std::nan(""), 1.0 / 60 },
        { std::numeric_limits<double>::infinity(), 1.0 / 60 },
    };
    for (const auto& each : cases)
        EXPECT_DOUBLE_EQ(DisplayLink::frameInterval(each.rate), each.interval) << each.rate;
}

} // namespace
} // namespace orvan
