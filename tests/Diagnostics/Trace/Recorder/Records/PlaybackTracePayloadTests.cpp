/*
 * Runs one PlaybackTracePayload through construction, insertion, assignment and erasure, and
 * checks that it behaves as a sorted map with unique keys whose equality ignores the order of
 * insertion.
 */
#include "TraceTestSupport.hpp"

#include <gmock/gmock.h>

#include <stdexcept>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;

TEST(PlaybackTracePayload, KeepsEachKeyOnceInAscendingOrderAsAMapDoes)
{
    PlaybackTracePayload payload {
        { "origin", 1.5 }, { "direction", "forward" }, { "origin", 9.0 }, { "accurate", true }, { "count", 2 }
    };
    EXPECT_THAT(keys(payload), ElementsAre("accurate", "count", "direction", "origin"));
    EXPECT_EQ(payload.at("origin"), PlaybackTraceValue(1.5)) << "the first of equal keys is kept";

    EXPECT_FALSE(payload.emplace("count", 7).second);
    EXPECT_TRUE(payload.emplace("baseline", 7).second);
    // Reading an absent key through operator[] inserts it with a null value, which is why
    // "missing" appears in the key list below.
    EXPECT_EQ(payload["missing"], PlaybackTraceValue::null());
    payload["count"] = 3;
    EXPECT_EQ(payload.erase("direction"), 1u);
    EXPECT_EQ(payload.erase("direction"), 0u);
    EXPECT_THAT(keys(payload), ElementsAre("accurate", "baseline", "count", "missing", "origin"));
    EXPECT_EQ(payload.at("count"), PlaybackTraceValue(3));
    EXPECT_FALSE(payload.contains("direction"));
    // The cast discards the result, because only the exception for an absent key matters here.
    EXPECT_THROW(static_cast<void>(payload.at("direction")), std::out_of_range);

    // Equal whatever order the entries came in.
    EXPECT_EQ(payload,
        (PlaybackTracePayload { { "origin", 1.5 }, { "missing", PlaybackTraceValue::null() }, { "count", 3 },
            { "baseline", 7 }, { "accurate", true } }));
}

} // namespace
} // namespace orvan::test
