#include "Window/WindowGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvan {
namespace {

TEST(WindowGeometry, AQuarterTurnEitherWaySwapsTheSides)
{
    const QSizeF size(1920, 1080);
    for (const std::int64_t degrees : { 90, 270, -90, -270, 450, 810 }) {
        EXPECT_EQ(WindowGeometry::rotatedDisplaySize(size, degrees), QSizeF(1080, 1920)) << degrees;
    }
    for (const std::int64_t degrees : { 0, 180, -180, 360, 45, -45 }) {
        EXPECT_EQ(WindowGeometry::rotatedDisplaySize(size, degrees), size) << degrees;
    }
}

TEST(WindowGeometry, AnInvalidSizeIsNeverSwapped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QSizeF size : { QSizeF(0, 1080), QSizeF(1920, -1), QSizeF(nan, 1080),
             QSizeF(std::numeric_limits<double>::infinity(), 1080) }) {
        EXPECT_FALSE(WindowGeometry::isValidSize(size));
        const auto rotated = WindowGeometry::rotatedDisplaySize(size, 90);
        EXPECT_TRUE(rotated.width() == size.width() || (std::isnan(rotated.width()) && std::isnan(size.width())));
        EXPECT_EQ(rotated.height(), size.height());
    }
    EXPECT_TRUE(WindowGeometry::isValidSize(QSizeF(0.5, 0.5)));
}

} // namespace
} // namespace orvan
