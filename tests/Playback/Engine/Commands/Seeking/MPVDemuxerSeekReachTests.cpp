#include "NonNumberValues.hpp"
#include "Playback/Engine/Commands/Seeking/MPVDemuxerSeekReach.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using test::nan;

TEST(MPVDemuxerSeekReach, ALandingIsLateOnlyWhenItStartsAfterTheTarget)
{
    struct Case {
        double target;
        double position;
        bool late;
    };
    const Case cases[] = {
        { 2.0, 2.0, false }, // on the target's own frame
        { 2.02, 2.0, false }, // a target inside a frame shows that frame
        { 2.0, 2.004, false }, // millisecond timestamps
        { 2.02, 2.04, true }, // the next frame
        { 1.2, 2.0, true }, // a whole group of pictures late
        { 2.0, 1.96, false }, // early is the engine's own business
        { nan, 2.0, false },
        { 2.0, nan, false },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MPVDemuxerSeekReach::landedLate(entry.target, entry.position), entry.late)
            << entry.target << " → " << entry.position;
    }
}

TEST(MPVDemuxerSeekReach, WidensByDoublingUntilTheDemuxerStartsAtTheBeginning)
{
    EXPECT_EQ(MPVDemuxerSeekReach::widened(0, 100), 1.0);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(1, 100), 2.0);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(8, 100), 16.0);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(16, 100), 101.0);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(101, 100), std::nullopt);
    // Near the beginning the reach never needs to pass it.
    EXPECT_EQ(MPVDemuxerSeekReach::widened(2, 3), 4.0);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(4, 3), std::nullopt);
    EXPECT_EQ(MPVDemuxerSeekReach::widened(nan, 3), 1.0);
}

} // namespace
} // namespace orvan
