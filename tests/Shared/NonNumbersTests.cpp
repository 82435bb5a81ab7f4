/*
 * Pins down how maximum, minimum, clamped and finiteOr treat NaN and infinities, so that a NaN
 * operand never comes out as the result.
 */
#include "NonNumberValues.hpp"
#include "Shared/NonNumbers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using orvan::test::nan;
constexpr double inf = std::numeric_limits<double>::infinity();

using namespace orvan::NonNumbers;

TEST(NonNumbers, ANaNCountsAsZeroOnEitherSideOfAComparison)
{
    struct Case {
        double a, b, maximum, minimum;
    };
    // NaN against -1 acts as 0 against -1, so the maximum is 0 and the minimum -1.
    for (const Case& c : { Case { nan, -1, 0, -1 }, Case { -1, nan, 0, -1 }, Case { nan, 2, 2, 0 }, Case { 2, nan, 2, 0 },
             Case { nan, nan, 0, 0 }, Case { -inf, nan, 0, -inf }, Case { 3, 4, 4, 3 } }) {
        EXPECT_EQ(maximum(c.a, c.b), c.maximum) << c.a << ", " << c.b;
        EXPECT_EQ(minimum(c.a, c.b), c.minimum) << c.a << ", " << c.b;
    }
}

TEST(NonNumbers, AClampHoldsToItsBoundsWhateverTheValue)
{
    struct Case {
        double value, low, high, expected;
    };
    // When the bounds cross, the upper one wins: 3 held to 4…2 gives 2. With one bound NaN the
    // other still holds, so 7 under a high of 5 gives 5.
    for (const Case& c : { Case { nan, 1, 5, 1 }, Case { nan, -5, 5, 0 }, Case { inf, 1, 5, 5 }, Case { -inf, 1, 5, 1 },
             Case { 7, nan, 5, 5 }, Case { -7, 1, nan, 1 }, Case { 3, 4, 2, 2 }, Case { 3, 1, 5, 3 } }) {
        EXPECT_EQ(clamped(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << "…" << c.high;
    }
    EXPECT_EQ(finiteOr(nan, 1), 1);
    EXPECT_EQ(finiteOr(-inf, 1), 1);
    EXPECT_EQ(finiteOr(-2, 1), -2);
}

} // namespace
