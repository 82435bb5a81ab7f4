/*
 * Checks the clock text for elapsed, total and remaining time. Fractions of a second are cut off,
 * negative and non-finite times read as zero, and the hours field appears from 3600 seconds on.
 */
#include "NonNumberValues.hpp"
#include "Shared/TimeText.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

TEST(TimeText, WholeSecondsRoundedDownWithHoursFromAnHourOn)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // 43389 is 12 × 3600 + 3 × 60 + 9, hence 12:03:09; minutes are padded only when hours stand
    // before them.
    const Case cases[] = {
        { 0, "0:00" },
        { 7, "0:07" },
        { 59.999, "0:59" },
        { 245, "4:05" },
        { 3599.5, "59:59" },
        { 3600, "1:00:00" },
        { 43389, "12:03:09" },
        { 360000, "100:00:00" },
        { -3, "0:00" },
        { -0.5, "0:00" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeText::elapsed(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(TimeText::total(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ(TimeText::total(36000), "10:00:00");
}

TEST(TimeText, RemainingTimeUsesTheMinusSignAndNeverGoesBelowZero)
{
    EXPECT_EQ(TimeText::remaining(30, 95.5), "\u22121:05");
    // The same sign as raw UTF-8 bytes. The literal is split because \x92 would otherwise take the
    // digit 1 into the escape.
    EXPECT_EQ(TimeText::remaining(30, 95.5), "\xE2\x88\x92"
                                             "1:05");
    EXPECT_EQ(TimeText::remaining(100, 95), "\u22120:00");
    EXPECT_EQ(TimeText::remaining(0, 3600), "\u22121:00:00");
    EXPECT_EQ(TimeText::remaining(nan, 95), "\u22120:00");
}

TEST(TimeText, TimesThatAreNotNumbersReadAsZero)
{
    for (double seconds : { nan, infinity, -infinity }) {
        EXPECT_EQ(TimeText::elapsed(seconds), "0:00") << seconds;
    }
    EXPECT_EQ(TimeText::remaining(0, infinity), "\u22120:00");
    // Past the 64-bit range the count stops at its top instead of overflowing.
    EXPECT_EQ(TimeText::elapsed(1e300), "2562047788015215:30:07");
}

} // namespace
} // namespace orvan
