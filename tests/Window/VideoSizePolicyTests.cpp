/*
 * Checks how a video is scaled to a screen: three choices around half, actual and double size,
 * whether a given scale fits between the limits, and a scale in physical pixels with its text. The
 * tables of choices share one screen through choicesOnTheScreen, and expectChoices compares the
 * result with them row by row. In these tables a choice that cannot have its exact size sits
 * either on a limit or a factor of 1.2 from its neighbour. Exactness and fitting allow a
 * thousandth, which the tests probe with offsets of 0.0009 and 0.0011.
 */
#include "NonNumberValues.hpp"
#include "Window/VideoSizePolicy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orvan {
namespace {

using VideoSizePolicy::Choice;
using VideoSizePolicy::Kind;

using test::infinity;
using test::nan;

// A screen with a 1440 × 875 visible frame, a safe area 10 points inside it
// and the minimum video size 240 × 135.
const QSizeF visibleFrame(1440, 875);
const QSizeF safeArea(1420, 855);
// The minimum is 16:9, so for a 16:9 video both sides ask for the same scale: 240 / 160 and 135 /
// 90 are both 1.5.
const QSizeF smallest(240, 135);

std::vector<Choice> choicesOnTheScreen(const QSizeF& video)
{
    return VideoSizePolicy::choices(video, smallest, safeArea, visibleFrame);
}

// One row of a table. The size is the video's size times the scale, rounded to whole points, and
// the percentage is rounded too: 0.61632 of 1920 × 1080 gives 1183 × 666 and 62.
struct Expected {
    double scale;
    bool isExact;
    QSizeF size;
    int percentage;
};

// The table needs three rows in the order of allKinds, because it is indexed by the position of
// the choice. A wrong count ends only this helper, and the calling test goes on.
void expectChoices(const QSizeF& video, const std::vector<Expected>& expected)
{
    const auto choices = choicesOnTheScreen(video);
    ASSERT_EQ(choices.size(), 3u) << video.width();
    for (std::size_t index = 0; index < choices.size(); ++index) {
        const auto& choice = choices[index];
        const auto& wanted = expected[index];
        EXPECT_EQ(choice.kind, VideoSizePolicy::allKinds[index]);
        // The tolerance lets a table give five decimals: 1420 / 1920 / 1.2 is 0.616319…, written
        // as 0.61632.
        EXPECT_NEAR(choice.scale, wanted.scale, 0.00005) << video.width() << " #" << index;
        EXPECT_EQ(choice.isExact, wanted.isExact) << video.width() << " #" << index;
        // std::lround takes halves away from zero, so half of 437 points, 218.5, is expected as
        // 219.
        EXPECT_EQ(std::lround(video.width() * choice.scale), wanted.size.width()) << video.width() << " #" << index;
        EXPECT_EQ(std::lround(video.height() * choice.scale), wanted.size.height()) << video.width() << " #" << index;
        EXPECT_EQ(choice.percentageOfActualSize(), wanted.percentage) << video.width() << " #" << index;
    }
}

TEST(VideoSizePolicy, ChoicesBendToTheScreenAndTheMinimum)
{
    // Half size fits the safe area; actual and double size do not.
    expectChoices(QSizeF(1920, 1080),
        { { 0.5, true, QSizeF(960, 540), 50 }, { 0.61632, false, QSizeF(1183, 666), 62 },
            { 0.73958, false, QSizeF(1420, 799), 74 } });
    // Half and actual size are below the minimum.
    expectChoices(QSizeF(160, 90),
        { { 1.5, false, QSizeF(240, 135), 150 }, { 1.8, false, QSizeF(288, 162), 180 },
            { 2.0, true, QSizeF(320, 180), 200 } });
    // Double size may use the visible frame beyond the safe area.
    expectChoices(QSizeF(720, 437), { { 0.5, true, QSizeF(360, 219), 50 }, { 1, true, QSizeF(720, 437), 100 }, { 2, true, QSizeF(1440, 874), 200 } });
}

TEST(VideoSizePolicy, AtTheEndsEveryChoiceComesFromAChain)
{
    // The safe maximum below half size.
    const double safe = 1420.0 / 3840;
    // The width is the tighter side: 1420 / 3840 is 0.36979, below even half size. The large
    // choice takes that limit, and the others follow downwards by 1.2 each, to 0.30816 and
    // 0.25680.
    expectChoices(QSizeF(3840, 2160),
        { { safe / 1.44, false, QSizeF(986, 555), 26 }, { safe / 1.2, false, QSizeF(1183, 666), 31 },
            { safe, false, QSizeF(1420, 799), 37 } });
    // A minimum scale above double size.
    const double minimum = 240.0 / 100;
    // The width alone settles this minimum: 240 / 100 is 2.4, although the height would ask for
    // 135 / 50, or 2.7. The small choice is therefore 240 × 120, and the others climb from it by
    // 1.2 each.
    expectChoices(QSizeF(100, 50),
        { { minimum, false, QSizeF(240, 120), 240 }, { minimum * 1.2, false, QSizeF(288, 144), 288 },
            { minimum * 1.44, false, QSizeF(346, 173), 346 } });
}

// Where the two chains meet, the choice beside the middle one steps away from
// it instead of passing it.
TEST(VideoSizePolicy, ChoicesNeverComeOutOfOrder)
{
    // Half size fits the safe area, actual size does not, and its chain
    // entry lies below half size.
    expectChoices(QSizeF(2560, 1440),
        { { 0.38520, false, QSizeF(986, 555), 39 }, { 0.46224, false, QSizeF(1183, 666), 46 },
            { 0.55469, false, QSizeF(1420, 799), 55 } });
    // The minimum lifts actual size above a double size that still fits.
    expectChoices(QSizeF(128, 72),
        { { 1.875, false, QSizeF(240, 135), 188 }, { 2.25, false, QSizeF(288, 162), 225 },
            { 2.7, false, QSizeF(346, 194), 270 } });
}

TEST(VideoSizePolicy, AScaleIsExactWithinAThousandth)
{
    // A minimum that asks for the given scale of a 1000 × 1000 video.
    const auto smallChoice = [](double scale) {
        // The minimum lies just above half size, so it decides the small choice, the first in the
        // list. The maximum of five times the video keeps the upper limits out of the result.
        return VideoSizePolicy::choices(QSizeF(1000, 1000), QSizeF(1000 * scale, 1000 * scale), QSizeF(5000, 5000),
            QSizeF(5000, 5000))[0];
    };
    EXPECT_TRUE(smallChoice(0.5009).isExact);
    EXPECT_FALSE(smallChoice(0.5011).isExact);
    // Outside the tolerance the scale is the minimum's own, not pulled back to 0.5.
    EXPECT_EQ(smallChoice(0.5011).scale, 0.5011);
}

TEST(VideoSizePolicy, AnInvalidVideoHasNoChoices)
{
    // One side each that is zero, negative, not a number or infinite is enough to empty the list.
    for (const QSizeF video : { QSizeF(0, 1080), QSizeF(-1920, 1080), QSizeF(nan, 1080), QSizeF(1920, infinity) }) {
        EXPECT_TRUE(choicesOnTheScreen(video).empty()) << video.width();
    }
}

TEST(VideoSizePolicy, NonNumbersAndInfinitiesNeverComeOut)
{
    const QSizeF sizes[] = { QSizeF(nan, nan), QSizeF(infinity, infinity), QSizeF(nan, 135), QSizeF(-infinity, 0),
        QSizeF(1e300, 1e300), QSizeF(0, 0), QSizeF(240, 135) };
    // The tiny video makes the division itself overflow: 1e300 / 1e-300 is beyond a double, while
    // 240 / 1e-300 is still finite.
    for (const QSizeF video : { QSizeF(1920, 1080), QSizeF(1e-300, 1e-300) }) {
        for (const auto& minimum : sizes) {
            for (const auto& maximum : sizes) {
                for (const auto& choice : VideoSizePolicy::choices(video, minimum, maximum, maximum)) {
                    EXPECT_TRUE(std::isfinite(choice.scale) && choice.scale >= 0) << minimum.width() << " " << maximum.width();
                }
                // The loop above would also pass on an empty list, so this call, with a real
                // visible frame, insists on three choices whatever the other limits are.
                const auto choices = VideoSizePolicy::choices(video, minimum, maximum, visibleFrame);
                ASSERT_EQ(choices.size(), 3u);
            }
        }
    }
    // Neither value times 100 fits an int, so the percentage falls back to 0. The parentheses keep
    // the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((Choice { Kind::small, nan, false }).percentageOfActualSize(), 0);
    EXPECT_EQ((Choice { Kind::large, 1e300, false }).percentageOfActualSize(), 0);
    EXPECT_EQ(VideoSizePolicy::formattedPhysicalPixelPercentage(nan), "0");
    EXPECT_EQ(VideoSizePolicy::formattedPhysicalPixelPercentage(infinity), "0");
}

TEST(VideoSizePolicy, AStrictSizeCoversTheMinimumAndFitsTheVisibleFrame)
{
    const QSizeF video(1920, 1080);
    const double visible = 1440.0 / 1920;
    const double minimum = 135.0 / 1080;
    struct Case {
        double scale;
        bool available;
    };
    // The limits are 0.75 from the width and 0.125 from the minimum, so 0.7509 and 0.1241 still
    // pass while 0.7511 and 0.1239 do not.
    for (const auto& [scale, available] : std::initializer_list<Case> {
             { visible, true },
             { visible + 0.0009, true },
             { visible + 0.0011, false },
             { minimum - 0.0009, true },
             { minimum - 0.0011, false },
             { 0, false },
             { nan, false },
         }) {
        EXPECT_EQ(VideoSizePolicy::isStrictlyAvailable(scale, video, QSizeF(240, 135), visibleFrame), available)
            << scale;
    }
    EXPECT_FALSE(VideoSizePolicy::isStrictlyAvailable(0.5, QSizeF(0, 1080), smallest, visibleFrame));
    // Without a visible maximum, nothing beyond the tolerance fits.
    EXPECT_TRUE(VideoSizePolicy::isStrictlyAvailable(0.0009, video, QSizeF(), QSizeF()));
    EXPECT_FALSE(VideoSizePolicy::isStrictlyAvailable(0.0011, video, QSizeF(), QSizeF()));
}

TEST(VideoSizePolicy, PhysicalPixelScaleAndItsText)
{
    EXPECT_EQ(VideoSizePolicy::physicalPixelScale(QSizeF(2880, 1800), QSizeF(1440, 900)), 0.5);
    EXPECT_EQ(VideoSizePolicy::physicalPixelScale(QSizeF(1920, 1080), QSizeF(1920, 1080)), 1.0);
    EXPECT_TRUE(VideoSizePolicy::physicalPixelScale(QSizeF(2880, 1800.8), QSizeF(1440, 900)));
    // Both sides must agree on the scale: 2880 / 1440 is 2, against 1800.8 / 900, about 2.0009, in
    // the line above and 1801 / 900, about 2.0011, here.
    EXPECT_FALSE(VideoSizePolicy::physicalPixelScale(QSizeF(2880, 1801), QSizeF(1440, 900)));
    EXPECT_FALSE(VideoSizePolicy::physicalPixelScale(QSizeF(2880, 1800), QSizeF(0, 900)));
    EXPECT_FALSE(VideoSizePolicy::physicalPixelScale(QSizeF(nan, 1800), QSizeF(1440, 900)));

    struct Case {
        double scale;
        std::string text;
    };
    // At most two decimals, without trailing zeros: 0.625 gives 62.5 and a third gives 33.33,
    // while the zeros of 1000 stay.
    for (const auto& [scale, text] : std::initializer_list<Case> {
             { 0.5, "50" }, { 1, "100" }, { 0.625, "62.5" }, { 0.4375, "43.75" }, { 10, "1000" }, { 0.001, "0.1" },
             { 1.0 / 3, "33.33" }, { 0, "0" } }) {
        EXPECT_EQ(VideoSizePolicy::formattedPhysicalPixelPercentage(scale), text) << scale;
    }
}

} // namespace
} // namespace orvan
