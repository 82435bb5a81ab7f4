/*
 * Checks the arithmetic that sizes and places a window, on plain values with no window or shared
 * state. Most tests run a table of inputs against results worked out by hand; the last one crosses
 * unusable numbers with each other and asks only that the results are finite. Sizes and points are
 * compared with Qt's own ==, which allows for rounding. Two ideas recur: a size without a usable
 * area has no shape to scale, and where limits conflict the maximum beats the minimum.
 */
#include "NonNumberValues.hpp"
#include "Window/WindowGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

// Zero and negative sides pass: this asks only that no NaN or infinity is present, not that the
// size is usable.
bool isFinite(const QSizeF& size) { return std::isfinite(size.width()) && std::isfinite(size.height()); }

TEST(WindowGeometry, AQuarterTurnEitherWaySwapsTheSides)
{
    const QSizeF size(1920, 1080);
    // Whole turns drop out, so 450 = 360 + 90 and 810 = 720 + 90 swap like 90. The negative angles
    // matter because a remainder in C++ keeps the sign of the dividend.
    for (const std::int64_t degrees : { 90, 270, -90, -270, 450, 810 }) {
        EXPECT_EQ(WindowGeometry::rotatedDisplaySize(size, degrees), QSizeF(1080, 1920)) << degrees;
    }
    // A half turn keeps the sides where they are, and an angle that is no multiple of 90 is
    // treated as no swap.
    for (const std::int64_t degrees : { 0, 180, -180, 360, 45, -45 }) {
        EXPECT_EQ(WindowGeometry::rotatedDisplaySize(size, degrees), size) << degrees;
    }
}

TEST(WindowGeometry, AnInvalidSizeIsNeverSwapped)
{
    for (const QSizeF size : { QSizeF(0, 1080), QSizeF(1920, -1), QSizeF(nan, 1080), QSizeF(infinity, 1080) }) {
        EXPECT_FALSE(WindowGeometry::isValidSize(size));
        const auto rotated = WindowGeometry::rotatedDisplaySize(size, 90);
        // NaN is unequal even to itself, so an unchanged NaN width needs its own check.
        EXPECT_TRUE(rotated.width() == size.width() || (std::isnan(rotated.width()) && std::isnan(size.width())));
        EXPECT_EQ(rotated.height(), size.height());
    }
    // Any positive finite area will do, even one below a single point.
    EXPECT_TRUE(WindowGeometry::isValidSize(QSizeF(0.5, 0.5)));
}

TEST(WindowGeometry, TheMinimumVideoSizeKeepsTheShapeAndCoversTheMinimum)
{
    // The larger of the two scales wins, so both sides are covered: 240 / 1920 = 0.125 beats 120 /
    // 1080 = 0.111, and 1080 * 0.125 = 135. In the portrait case below, 240 / 1080 beats 135 /
    // 1920 and the height grows to 426.67.
    EXPECT_EQ(WindowGeometry::minimumVideoSize(QSizeF(1920, 1080), QSizeF(240, 120)), QSizeF(240, 135));
    EXPECT_EQ(WindowGeometry::minimumVideoSize(QSizeF(1080, 1920), QSizeF(240, 135)), QSizeF(240, 426.66666666666669));
    // Without an area on either side there is no shape to keep.
    EXPECT_EQ(WindowGeometry::minimumVideoSize(QSizeF(0, 1080), QSizeF(240, 135)), QSizeF(240, 135));
    EXPECT_EQ(WindowGeometry::minimumVideoSize(QSizeF(1920, 1080), QSizeF(240, 0)), QSizeF(240, 0));
}

TEST(WindowGeometry, ANaturalSizeIsKeptBetweenTheLimitsAndTheMaximumWins)
{
    const QSizeF minimum(240, 135);
    const QSizeF maximum(1296, 787.5);
    struct Case {
        QSizeF natural;
        QSizeF expected;
    };
    // For 3840 x 2160 the width is the tighter limit: 1296 / 3840 = 0.3375, and 2160 * 0.3375 =
    // 729. The 100 x 2000 row would need a scale of 2.4 to reach the minimum width but may have at
    // most 787.5 / 2000 = 0.39375, so it ends narrower than the minimum.
    for (const auto& [natural, expected] : std::initializer_list<Case> {
             { QSizeF(1280, 720), QSizeF(1280, 720) },
             { QSizeF(3840, 2160), QSizeF(1296, 729) },
             { QSizeF(160, 90), QSizeF(240, 135) },
             // Too tall for the maximum yet too narrow for the minimum.
             { QSizeF(100, 2000), QSizeF(39.375, 787.5) },
             { QSizeF(0, 720), QSizeF(0, 0) },
         }) {
        EXPECT_EQ(WindowGeometry::fittedNaturalSize(natural, minimum, maximum), expected) << natural.width();
    }
    // This overload has no minimum. Its flag decides whether a smaller size grows to the maximum:
    // 640 x 360 stays when it is false and is scaled by 1296 / 640 = 2.025 when it is true.
    EXPECT_EQ(WindowGeometry::fittedNaturalSize(QSizeF(3840, 2160), maximum, false), QSizeF(1296, 729));
    EXPECT_EQ(WindowGeometry::fittedNaturalSize(QSizeF(640, 360), maximum, false), QSizeF(640, 360));
    EXPECT_EQ(WindowGeometry::fittedNaturalSize(QSizeF(640, 360), maximum, true), QSizeF(1296, 729));
}

TEST(WindowGeometry, AReplacementKeepsTheHeightUnlessALimitForcesAScale)
{
    const QSizeF minimum(240, 135);
    const QSizeF large(10000, 10000);
    // The width follows from the height and the shape: 540 * 4 / 3 = 720.
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(4, 3), 540, minimum, large), QSizeF(720, 540));
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(1920, 800), 540, minimum, large), QSizeF(1296, 540));
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(1920, 800), 540, minimum, QSizeF(1000, 1000)),
        QSizeF(1000, 1000.0 * 800 / 1920));
    // A height of 90 gives 120 x 90, below the minimum on both sides. Width needs a scale of 2 and
    // height 1.5; the larger one is used, giving 240 x 180.
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(4, 3), 90, minimum, large), QSizeF(240, 180));
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(4, 3), 0, minimum, large), QSizeF(0, 0));
    EXPECT_EQ(WindowGeometry::replacementSize(QSizeF(0, 3), 540, minimum, large), QSizeF(0, 0));
}

// Qt's y axis points down: a screen's top is its smallest y.
TEST(WindowGeometry, AFrameIsMovedOntoTheScreenWithoutResizing)
{
    // With the margin of 10 the frame may span x 10 to 1430 and y 35 to 890, so a frame of 800 x
    // 500 pushed off the right and bottom lands at (1430 - 800, 890 - 500) = (630, 390).
    const QRectF bounds(0, 25, 1440, 875);
    struct Case {
        const char* name;
        QRectF frame;
        QPointF expected;
    };
    for (const auto& [name, frame, expected] : std::initializer_list<Case> {
             { "inside stays", QRectF(100, 100, 800, 500), QPointF(100, 100) },
             { "off the left", QRectF(-300, 100, 800, 500), QPointF(10, 100) },
             { "off the right and bottom", QRectF(1000, 700, 800, 500), QPointF(630, 390) },
             { "above the top", QRectF(100, -50, 800, 500), QPointF(100, 35) },
             // Too large for the inset, it may touch the screen's edges.
             { "within the margin", QRectF(-5, 100, 1430, 500), QPointF(0, 100) },
             { "wider than the screen", QRectF(-100, 100, 1600, 500), QPointF(-160, 100) },
             { "taller than the screen", QRectF(100, 300, 800, 1000), QPointF(100, 25) },
             { "taller, above the top", QRectF(100, -300, 800, 1000), QPointF(100, 25) },
         }) {
        // Oversized frames differ by axis: a too wide one ends with its right edge on the
        // screen's, 1440 - 1600 = -160, while a too tall one keeps its top at 25.
        const auto moved = WindowGeometry::repositionedFrame(frame, bounds, 10);
        EXPECT_EQ(moved.topLeft(), expected) << name;
        EXPECT_EQ(moved.size(), frame.size()) << name;
    }
    // A margin that leaves no room, or none at all.
    EXPECT_EQ(WindowGeometry::repositionedFrame(QRectF(-10, 0, 100, 100), bounds, 1000).topLeft(), QPointF(0, 25));
    // A NaN margin counts as none: the top is 25, not 35.
    EXPECT_EQ(WindowGeometry::repositionedFrame(QRectF(-10, 0, 100, 100), bounds, nan).topLeft(), QPointF(0, 25));
}

// Whatever comes in, what comes out is finite: an unusable dimension is 0, so
// the size is invalid and never reaches a window.
TEST(WindowGeometry, NonNumbersAndInfinitiesNeverComeOut)
{
    const QSizeF minimum(240, 135);
    const QSizeF maximum(1296, 787.5);
    // The pair 1e-300 and 1e300 is finite itself, but its ratio overflows.
    const QSizeF sizes[] = { QSizeF(nan, 1080), QSizeF(1920, nan), QSizeF(infinity, 1080), QSizeF(1920, -infinity),
        QSizeF(1e-300, 1e300), QSizeF(1920, 1080) };
    const QSizeF limits[] = { QSizeF(nan, nan), QSizeF(infinity, infinity), QSizeF(-infinity, 787.5), maximum };
    // 1e308 is finite too, yet multiplying 1920 by it gives infinity.
    const double numbers[] = { nan, infinity, -infinity, 1e308, 0.5 };
    for (const auto& size : sizes) {
        for (const auto& limit : limits) {
            EXPECT_TRUE(isFinite(WindowGeometry::minimumVideoSize(size, limit)));
            // The roles are swapped so that the bad values also arrive as the shape and the good
            // ones as the limit.
            EXPECT_TRUE(isFinite(WindowGeometry::minimumVideoSize(limit, size)));
            EXPECT_TRUE(isFinite(WindowGeometry::fittedNaturalSize(size, limit, true)));
            EXPECT_TRUE(isFinite(WindowGeometry::fittedNaturalSize(size, limit, false)));
            EXPECT_TRUE(isFinite(WindowGeometry::fittedNaturalSize(size, minimum, limit)));
            EXPECT_TRUE(isFinite(WindowGeometry::fittedNaturalSize(size, limit, maximum)));
            for (const double number : numbers) {
                EXPECT_TRUE(isFinite(WindowGeometry::scaledSize(size, number)));
                EXPECT_TRUE(isFinite(WindowGeometry::replacementSize(size, number, minimum, limit)));
                // The same number serves as the frame's x, the screen's top and the margin, so
                // several bad inputs meet in one call.
                const auto moved = WindowGeometry::repositionedFrame(QRectF(QPointF(number, 10), size),
                    QRectF(QPointF(0, number), limit), number);
                EXPECT_TRUE(std::isfinite(moved.x()) && std::isfinite(moved.y()) && isFinite(moved.size()));
            }
        }
    }
    // One unusable side spoils the whole maximum; the valid height of 787.5 is not used alone.
    EXPECT_EQ(WindowGeometry::fittedNaturalSize(QSizeF(1920, 1080), minimum, QSizeF(nan, 787.5)), QSizeF(0, 0));
}

} // namespace
} // namespace orvan
