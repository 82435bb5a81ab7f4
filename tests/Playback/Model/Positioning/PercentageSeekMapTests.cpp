/*
 * Tests the mapping from a digit and a media duration to a seek destination in whole milliseconds.
 * A destination comes from one of two places: a position recorded earlier under that digit, or
 * else that many tenths of the duration, kept between zero and the duration. Conversion from
 * seconds to milliseconds is tested on its own as well, because both routes end in an integer that
 * must stay defined for NaN, infinite and huge input.
 */
#include "NonNumberValues.hpp"
#include "Playback/Model/Positioning/PercentageSeekMap.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using test::infinity;
using test::nan;
constexpr std::int64_t maxMilliseconds = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minMilliseconds = std::numeric_limits<std::int64_t>::min();

TEST(PercentageSeekMap, DigitsSeekToTenthsOfTheDurationWithinIt)
{
    // Nothing is recorded in this map, so each result comes from the duration: digit 5 of 61.25 s
    // is 30.625 s, or 30625 ms.
    const PercentageSeekMap map;
    struct Case {
        std::int64_t digit;
        double duration;
        std::int64_t milliseconds;
    };
    const Case cases[] = {
        { 5, 61.25, 30625 },
        { 7, 61.25, 42875 },
        { 0, 61.25, 0 },
        { 9, 61.25, 55125 },
        { 12, 61.25, 61250 }, // past the end: clamped to the duration
        { -3, 61.25, 0 }, // before the start
        { 5, 0, 0 },
        { 5, -10, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.destination(c.digit, c.duration).milliseconds, c.milliseconds)
            << c.digit << " of " << c.duration;
    }
}

TEST(PercentageSeekMap, SettledPositionIsRememberedUntilReset)
{
    PercentageSeekMap map;
    map.recordResolvedPosition(29.9, 5);
    EXPECT_EQ(map.destination(5, 61.25).seconds(), 29.9);
    // A recorded position is returned as it was stored, even past the end of a shorter duration:
    // 29.9 s out of 3 s.
    EXPECT_EQ(map.destination(5, 3.0).seconds(), 29.9);
    // Recording under 5 leaves other digits computed: 4 tenths of 61.25 s is 24500 ms.
    EXPECT_EQ(map.destination(4, 61.25).milliseconds, 24500);

    map.recordResolvedPosition(30.1, 5);
    EXPECT_EQ(map.destination(5, 61.25).milliseconds, 30100);

    map.reset();
    EXPECT_EQ(map, PercentageSeekMap());
    EXPECT_EQ(map.destination(5, 61.25).milliseconds, 30625);
}

TEST(PercentageSeekMap, PositionsRoundToWholeMillisecondsHalvesAwayFromZero)
{
    using Position = PercentageSeekMap::Position;
    EXPECT_EQ(Position::fromSeconds(0.0625).milliseconds, 63);
    EXPECT_EQ(Position::fromSeconds(-0.0625).milliseconds, -63);
    EXPECT_EQ(Position::fromSeconds(2.5).seconds(), 2.5);
    // Equality works on rounded milliseconds: 2000.4 rounds to 2000, so the two positions match.
    EXPECT_EQ(Position::fromSeconds(2.0004), Position::fromSeconds(2.0));
}

TEST(PercentageSeekMap, NonFiniteOrHugeTimesNeverReachAnUndefinedConversion)
{
    using Position = PercentageSeekMap::Position;
    EXPECT_EQ(Position::fromSeconds(nan).milliseconds, 0);
    EXPECT_EQ(Position::fromSeconds(infinity).milliseconds, 0);
    EXPECT_EQ(Position::fromSeconds(-infinity).milliseconds, 0);
    EXPECT_EQ(Position::fromSeconds(1e300).milliseconds, maxMilliseconds);
    EXPECT_EQ(Position::fromSeconds(-1e300).milliseconds, minMilliseconds);
    // 9.3e15 s is 9.3e18 ms, while the largest 64-bit value is about 9.22e18, so the result
    // saturates.
    EXPECT_EQ(Position::fromSeconds(9.3e15).milliseconds, maxMilliseconds); // just past the range

    const PercentageSeekMap map;
    EXPECT_EQ(map.destination(5, nan).milliseconds, 0);
    EXPECT_EQ(map.destination(5, infinity).milliseconds, 0);
    EXPECT_EQ(map.destination(0, infinity).milliseconds, 0);
    EXPECT_EQ(map.destination(5, 1e300).milliseconds, maxMilliseconds);

    PercentageSeekMap remembered;
    remembered.recordResolvedPosition(nan, 3);
    EXPECT_EQ(remembered.destination(3, 61.25).milliseconds, 0);
}

} // namespace
} // namespace orvan
