// The time scale: its marks as a pure function of the duration and the
// width, and the view that turns them into bars, on the offscreen platform.
#include "Controls/TimeScale/TimeScaleGeometry.hpp"
#include "Controls/TimeScale/TimeScaleView.hpp"
#include "NonNumberValues.hpp"
#include "PolicyOverride.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>

namespace orvan {
namespace {

using Level = TimeScaleMark::Level;
using test::infinity;
using test::nan;

// Major, medium and minor marks.
std::array<int, 3> countsOf(const std::vector<TimeScaleMark>& marks)
{
    std::array<int, 3> counts {};
    for (const auto& mark : marks)
        ++counts[static_cast<std::size_t>(mark.level)];
    return counts;
}

struct MarksCase {
    const char* name;
    double duration;
    double width;
    std::optional<double> frameDuration;
    std::array<int, 3> counts;
};

TEST(TimeScaleGeometry, DrawsEachLevelOnlyWhereItsMarksAreFarEnoughApart)
{
    const MarksCase cases[] = {
        // Hour marks (one, at 3600 s), ten-minute marks but the hour, minute
        // marks but the ten-minute ones: 5.67 points apart on 600.
        { "90 min on 600 px", 5400, 600, std::nullopt, { 1, 7, 81 } },
        // Minute marks would be 2.33 points apart.
        { "90 min on 300 px", 5400, 300, std::nullopt, { 1, 7, 0 } },
        // Frames of 0.04 s need 2000 points over 20 s: 500 frames less the
        // 19 whole seconds (the second at 10 among them).
        { "20 s at 25 fps on 1999 px", 20, 1999, 0.04, { 1, 18, 0 } },
        { "20 s at 25 fps on 2000 px", 20, 2000, 0.04, { 1, 18, 480 } },
        { "60 s uses 10 s and 1 s", 60, 600, std::nullopt, { 5, 54, 0 } },
        { "60.001 s uses 60 s, 10 s and 1 s", 60.001, 600, std::nullopt, { 1, 5, 54 } },
        { "no duration", 0, 600, std::nullopt, { 0, 0, 0 } },
        { "no width", 60, 0, std::nullopt, { 0, 0, 0 } },
        { "a duration that is not a number", nan, 600, std::nullopt, { 0, 0, 0 } },
        { "an endless duration", infinity, 600, std::nullopt, { 0, 0, 0 } },
        { "an endless width", 60, infinity, std::nullopt, { 0, 0, 0 } },
        { "a frame duration that is not a number", 20, 4000, nan, { 1, 18, 0 } },
    };
    for (const auto& each : cases) {
        const auto marks = TimeScaleGeometry::marks(each.duration, each.width, 3, each.frameDuration);
        EXPECT_EQ(countsOf(marks), each.counts) << each.name;
        for (std::size_t index = 1; index < marks.size(); ++index)
            EXPECT_LT(marks[index - 1].time, marks[index].time) << each.name << ": sorted, no time twice";
    }
    const auto film = TimeScaleGeometry::marks(5400, 600, 3, std::nullopt);
    EXPECT_EQ(std::count(film.begin(), film.end(), TimeScaleMark { 3600, Level::major }), 1);
    EXPECT_EQ(std::count_if(film.begin(), film.end(), [](const auto& mark) { return mark.time == 600; }), 1);
}

TEST(TimeScaleGeometry, ANegativeOrMissingThresholdCountsAsNoSpaceAtAll)
{
    // One point of free space: drawn at a threshold of 0, not at 3.
    EXPECT_EQ(countsOf(TimeScaleGeometry::marks(20, 1000, nan, 0.04))[2], 480);
    EXPECT_EQ(countsOf(TimeScaleGeometry::marks(20, 1000, -5, 0.04))[2], 480);
    EXPECT_EQ(countsOf(TimeScaleGeometry::marks(20, 1000, 3, 0.04))[2], 0);
}

class TimeScale : public test::WithPolicy {
protected:
    TimeScale() { view.resize(600, 60); }

    TimeScaleView view;
};

TEST_F(TimeScale, StandsItsBarsOnTheBottomEdgeAndRebuildsOnlyForAChange)
{
    view.update(5400, std::nullopt);
    ASSERT_EQ(view.rebuildCount(), 1);
    const auto& major = view.layer(Level::major);
    ASSERT_EQ(major.bars.size(), 1u);
    // At 3600 / 5400 of 600, less half the mark, on a whole pixel.
    EXPECT_EQ(major.bars[0], QRectF(400, 52, 1, 8));
    EXPECT_DOUBLE_EQ(major.opacity, 0.8);
    EXPECT_EQ(view.layer(Level::minor).bars.front(), QRectF(6, 56, 1, 4));
    EXPECT_DOUBLE_EQ(view.layer(Level::minor).opacity, 0.2);

    view.update(5400, std::nullopt);
    EXPECT_EQ(view.rebuildCount(), 1);
    view.update(20, 500);
    EXPECT_EQ(view.rebuildCount(), 2);
    EXPECT_EQ(view.presentation()->frameDuration, 0.04);
    view.update(20, 500);
    EXPECT_EQ(view.rebuildCount(), 2);
    view.resize(700, 60);
    view.update(20, 500);
    EXPECT_EQ(view.rebuildCount(), 3);
    view.update(0, std::nullopt);
    for (const auto level : { Level::major, Level::medium, Level::minor })
        EXPECT_TRUE(view.layer(level).bars.empty());
}

TEST_F(TimeScale, BadLengthsAndOpacitiesStayWithinTheView)
{
    changePolicy([](auto& configuration) {
        configuration.controls.scaleMajorMarkLength = 500;
        configuration.controls.scaleMediumMarkLength = -8;
        configuration.controls.scaleMinorMarkLength = nan;
        configuration.controls.scaleMajorMarkOpacity = 4;
        configuration.controls.scaleMediumMarkOpacity = -1;
    });
    view.update(5400, std::nullopt);
    EXPECT_EQ(view.layer(Level::major).bars.at(0), QRectF(400, 0, 1, 60));
    EXPECT_DOUBLE_EQ(view.layer(Level::major).opacity, 1);
    EXPECT_EQ(view.layer(Level::medium).bars.at(0).height(), 0);
    EXPECT_DOUBLE_EQ(view.layer(Level::medium).opacity, 0);
    EXPECT_EQ(view.layer(Level::minor).bars.at(0).height(), 0);
    view.setOpacity(7);
    EXPECT_EQ(view.opacity(), 1);
    view.setOpacity(nan);
    EXPECT_EQ(view.opacity(), 0);
}

} // namespace
} // namespace orvan
