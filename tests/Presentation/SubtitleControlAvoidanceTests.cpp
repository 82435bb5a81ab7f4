/*
 * Checks how far subtitles are lifted clear of the control strip and how that lift moves over
 * time. fullOffset gives the whole lift from the viewport, the picture and the strip height, and
 * Motion gives the share of it reached at a given time. The stateful offset() multiplies the two
 * and returns a value only when the playback passed in hasn't had it yet, so the order of calls
 * within a test matters. Time is passed in as plain numbers, so nothing here waits.
 */
#include "Presentation/SubtitleControlAvoidance.hpp"

#include "NonNumberValues.hpp"
#include "Policy/AppPolicy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace orvan {
namespace {

using Motion = SubtitleControlAvoidance::Motion;

using test::infinity;
using test::nan;
// Times in seconds of uptime carry rounding into the progress.
constexpr double rounding = 1e-9;

// A 16:9 picture that fills its viewport: the full lift is the strip's height.
const QSizeF viewport(1280, 720);
const QSizeF video(1920, 1080);

TEST(SubtitleControlAvoidance, TheFullLiftIsTheStripsOverlapWithThePicture)
{
    struct Case {
        QSizeF viewport;
        std::optional<QSizeF> video;
        double expected;
    };
    // The lift is measured on a picture scaled to 720 high. At 1280×800 the picture is 720 high
    // with bars of 40, so a strip of 60 covers 20 of it. At 800×600 the picture fills the
    // viewport, and 60 of 600 becomes 72 of 720. A picture of unknown size gets no lift.
    for (const auto& [viewport, video, expected] : std::initializer_list<Case> {
             { QSizeF(1280, 720), QSizeF(1920, 1080), 60 },
             { QSizeF(1280, 800), QSizeF(1920, 1080), 20 },
             { QSizeF(800, 600), QSizeF(640, 480), 72 },
             // The bar below the picture is taller than the strip.
             { QSizeF(1920, 1080), QSizeF(1920, 800), 0 },
             { QSizeF(1280, 720), std::nullopt, 0 },
             { QSizeF(0, 0), QSizeF(1920, 1080), 0 },
         }) {
        EXPECT_DOUBLE_EQ(SubtitleControlAvoidance::fullOffset(viewport, video, 60), expected)
            << viewport.width() << "×" << viewport.height();
    }
}

TEST(SubtitleControlAvoidance, TheLiftRisesQuicklyAndSinksSmoothly)
{
    const Motion rising { 0, 1, 10, 0.2 };
    EXPECT_EQ(rising.value(10), 0);
    EXPECT_NEAR(rising.value(10.1), 0.875, rounding);
    EXPECT_EQ(rising.value(10.3), 1);
    EXPECT_EQ(rising.value(9), 0);
    const Motion sinking { 1, 0, 10, 0.4 };
    EXPECT_NEAR(sinking.value(10.1), 0.9375, rounding);
    EXPECT_NEAR(sinking.value(10.2), 0.5, rounding);
    EXPECT_NEAR(sinking.value(10.3), 0.0625, rounding);
    EXPECT_EQ(sinking.value(11), 0);
}

TEST(SubtitleControlAvoidance, NonNumbersNeitherStallNorLeakOut)
{
    // A progress that is not a number counts as none; a duration that is not
    // positive ends the motion at once.
    EXPECT_EQ((Motion { 0, 1, 10, 0.2 }).value(nan), 0);
    EXPECT_EQ((Motion { 0, 1, nan, 0.2 }).value(10), 0);
    EXPECT_EQ((Motion { 0, 1, 10, nan }).value(10), 1);
    EXPECT_EQ((Motion { 0, 1, 10, -1 }).value(10), 1);
    // Infinity divided by infinity is not a number, so the progress counts as none.
    EXPECT_EQ((Motion { 0, 1, 10, infinity }).value(infinity), 0);
    EXPECT_EQ((Motion { nan, 1, 10, 0.2 }).value(10.1), 0);

    for (const double number : { nan, infinity, -infinity }) {
        for (const auto& [viewport, video, strip] : std::initializer_list<std::tuple<QSizeF, QSizeF, double>> {
                 { QSizeF(number, 720), QSizeF(1920, 1080), 60 },
                 { QSizeF(1280, number), QSizeF(1920, 1080), 60 },
                 { QSizeF(number, number), QSizeF(1920, 1080), 60 },
                 { QSizeF(1280, 720), QSizeF(number, 1080), 60 },
                 { QSizeF(1280, 720), QSizeF(1920, number), 60 },
                 { QSizeF(1280, 720), QSizeF(1920, 1080), number },
                 { QSizeF(1e300, 1e-300), QSizeF(1e-300, 1e300), 60 },
             }) {
            // In the last case both sizes are finite, but their aspect ratios leave the range of a
            // double, so checking the inputs alone wouldn't be enough.
            const double offset = SubtitleControlAvoidance::fullOffset(viewport, video, strip);
            EXPECT_TRUE(std::isfinite(offset) && offset >= 0) << number;
        }
    }
}

class SubtitleLift : public ::testing::Test {
protected:
    // The configuration is shared by the whole process, so it is reset before and after each test.
    // The expected numbers rest on its strip height of 60, rise of 0.2 s and sink of 0.333 s.
    void SetUp() override { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }
    void TearDown() override { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }

    std::optional<double> offset(bool controlsShown, double at)
    {
        return avoidance.offset(controlsShown, viewport, video, playback, at);
    }

    SubtitleControlAvoidance avoidance;
    std::shared_ptr<int> playback = std::make_shared<int>(1);
};

TEST_F(SubtitleLift, TheLiftFollowsTheStrip)
{
    EXPECT_EQ(offset(false, 10), 0.0);
    // This call sets the rise going although it returns nothing: the value is still the 0 already
    // handed out. Without it the next call would be the start of the rise, not its middle.
    EXPECT_EQ(offset(true, 10), std::nullopt) << "the rise starts from 0";
    EXPECT_NEAR(offset(true, 10.1).value(), 0.875 * 60, rounding);
    EXPECT_NEAR(offset(true, 10.2).value(), 60, rounding);
    EXPECT_EQ(offset(true, 11), std::nullopt);
    EXPECT_EQ(offset(false, 20), std::nullopt) << "the sink starts from the full lift";
    EXPECT_NEAR(offset(false, 20 + 0.333 / 4).value(), 0.9375 * 60, rounding);
    EXPECT_NEAR(offset(false, 20 + 0.333 * 3 / 4).value(), 0.0625 * 60, rounding);
    EXPECT_EQ(offset(false, 21), 0.0);
}

// The reversal at 10.1 finds the rise at 0.875, and the sink starts there with its full duration.
// A quarter of the way down the lift is therefore 0.875 × 0.9375 × 60, about 49.2.
TEST_F(SubtitleLift, AReversalSinksFromWhereTheRiseGot)
{
    offset(true, 10);
    EXPECT_NEAR(offset(false, 10.1).value(), 0.875 * 60, rounding);
    EXPECT_NEAR(offset(false, 10.1 + 0.333 / 4).value(), 0.875 * 0.9375 * 60, rounding);
    EXPECT_NEAR(offset(false, 10.1 + 0.333 * 3 / 4).value(), 0.875 * 0.0625 * 60, rounding);
    EXPECT_NEAR(offset(false, 10.1 + 0.333).value(), 0, rounding);
}

TEST_F(SubtitleLift, EachPlaybackGetsTheValueOnce)
{
    avoidance.settle(true);
    EXPECT_EQ(offset(true, 10), 60.0);
    EXPECT_EQ(offset(true, 11), std::nullopt);

    const auto replacement = std::make_shared<int>(2);
    EXPECT_EQ(avoidance.offset(true, viewport, video, replacement, 12), 60.0);
    EXPECT_EQ(avoidance.offset(true, viewport, video, replacement, 13), std::nullopt);

    // A playback made where the last recipient lived is new to the lift.
    static int storage = 0;
    // Both pointers share one address but have separate ownership, and the deleter does nothing
    // because the storage is static. Comparing addresses alone would take the second for the first
    // and withhold its value.
    playback = std::shared_ptr<int>(&storage, [](int*) {});
    EXPECT_EQ(offset(true, 14), 60.0);
    playback = std::shared_ptr<int>(&storage, [](int*) {});
    EXPECT_EQ(offset(true, 15), 60.0);
    EXPECT_EQ(offset(true, 16), std::nullopt);
}

TEST_F(SubtitleLift, SettlingForgetsTheLastSubmission)
{
    EXPECT_EQ(offset(true, 10), 0.0);
    avoidance.settle(true);
    // Equal ends and a zero duration make a motion that is already over, so the lift is full at
    // whatever time is asked next.
    EXPECT_EQ(avoidance.motion, (Motion { 1, 1, 0, 0 }));
    EXPECT_EQ(offset(true, 10), 60.0);
    avoidance.settle(true);
    EXPECT_EQ(offset(true, 10), 60.0) << "the settled value goes out again";
    avoidance.settle(false);
    EXPECT_EQ(offset(false, 10), 0.0);
}

// The new strip height and duration take effect on an avoidance object already in use. Halfway
// through the longer rise, at 20.2, the lift is 0.875 × 90 = 78.75.
TEST_F(SubtitleLift, PolicyValuesAreReadWhenTheyAreUsed)
{
    avoidance.settle(false);
    offset(false, 10);
    auto configuration = AppPolicy::builtInConfiguration();
    configuration.controls.stripHeight = 90;
    configuration.controls.subtitleRiseDuration = 0.4;
    AppPolicy::replaceConfiguration(configuration);
    offset(true, 20);
    EXPECT_NEAR(offset(true, 20.2).value(), 0.875 * 90, rounding);
    EXPECT_NEAR(offset(true, 20.4).value(), 90, rounding);
}

} // namespace
} // namespace orvan
