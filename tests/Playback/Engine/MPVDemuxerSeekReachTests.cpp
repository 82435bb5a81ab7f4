#include "Playback/Engine/MPVDemuxerSeekReach.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

constexpr double frame = 0.04;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MPVDemuxerSeekReach, ALandingIsLateOnlyWhenAnEarlierFrameWasDue)
{
    struct Case {
        double target;
        double position;
        double interval;
        bool late;
    };
    const Case cases[] = {
        { 2.0, 2.0, frame, false }, // on the target's own frame
        { 2.0, 2.001, frame, false }, // millisecond timestamps
        { 2.02, 2.04, frame, false }, // a target between frames shows the next
        { 1.96, 2.0, frame, true }, // the keyframe just after the target
        { 1.2, 2.0, frame, true }, // a whole group of pictures late
        { 2.0, 1.96, frame, false }, // early is the engine's own business
        { 2.0, 2.01, 0, true }, // without a frame rate, anything after the target
        { 2.0, 2.004, nan, false },
        { nan, 2.0, frame, false },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MPVDemuxerSeekReach::landedLate(entry.target, entry.position, entry.interval), entry.late)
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
