// The shutter's fades on the manual clock and a fake frame clock.
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// The scheduler and the frame clock come before the shutter that is built on them, so they outlive
// it. Time passes only through advance() and frames come only through fire().
class PrivacyShutter : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    PrivacyShutterView shutter { scheduler, frameClock };
};

TEST_F(PrivacyShutter, StartsHiddenAndFadesInOverTheFadeDuration)
{
    EXPECT_TRUE(shutter.isHidden());
    EXPECT_EQ(shutter.alpha(), 0);
    EXPECT_EQ(shutter.colour(), QColor(31, 31, 31));
    shutter.setActive(true, true);
    EXPECT_FALSE(shutter.isHidden());
    EXPECT_EQ(frameClock.subscriberCount(), 1u) << "the fade runs on the frame clock";
    // Half of the 0.2 the fade takes, so the opacity is halfway.
    scheduler.advance(0.1);
    EXPECT_NEAR(shutter.presentationAlpha(), 0.5, 1e-3);
    scheduler.advance(0.1);
    frameClock.fire();
    EXPECT_EQ(shutter.presentationAlpha(), 1);
    EXPECT_EQ(frameClock.subscriberCount(), 0u) << "and leaves it when it ends";
}

TEST_F(PrivacyShutter, DeactivatingHidesAtOnceEvenAnimated)
{
    shutter.setActive(true, false);
    // Asks for an animation, yet the shutter has to be gone without any time passing.
    shutter.setActive(false, true);
    EXPECT_TRUE(shutter.isHidden());
    EXPECT_EQ(shutter.presentationAlpha(), 0);
}

TEST_F(PrivacyShutter, ActivatingDuringAFadeContinuesFromTheOpacityOnScreen)
{
    shutter.setActive(true, true);
    scheduler.advance(0.1);
    shutter.setActive(true, true);
    EXPECT_NEAR(shutter.presentationAlpha(), 0.5, 1e-3);
    // The first fade's completion runs now and must not jump to the end.
    scheduler.runDue();
    EXPECT_NEAR(shutter.presentationAlpha(), 0.5, 1e-3);
    // The second fade takes its full 0.2 from 0.5 to 1, so half of it gives 0.5 + 0.5 / 2 = 0.75.
    // This is also the moment the first fade would have ended.
    scheduler.advance(0.1);
    EXPECT_NEAR(shutter.presentationAlpha(), 0.75, 1e-3);
    scheduler.advance(0.1);
    EXPECT_EQ(shutter.presentationAlpha(), 1);
}

TEST_F(PrivacyShutter, DeactivatingDuringAFadeIsNotUndoneByItsCompletion)
{
    shutter.setActive(true, true);
    scheduler.advance(0.1);
    shutter.setActive(false, true);
    EXPECT_TRUE(shutter.isHidden());
    // Goes far past the fade's end, so a completion left behind would run here and show the
    // shutter again.
    scheduler.advance(1);
    EXPECT_TRUE(shutter.isHidden());
    EXPECT_EQ(shutter.alpha(), 0);
    EXPECT_EQ(shutter.presentationAlpha(), 0);
}

TEST_F(PrivacyShutter, ActivatingAFullyShownShutterChangesNothing)
{
    shutter.setActive(true, false);
    EXPECT_EQ(shutter.presentationAlpha(), 1);
    shutter.setActive(true, true);
    EXPECT_EQ(shutter.presentationAlpha(), 1);
    EXPECT_EQ(frameClock.subscriberCount(), 0u) << "no fade starts";
    // A fade from 1 to 1 would look right on screen; the empty clock and scheduler prove that none
    // was started.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace orvan
