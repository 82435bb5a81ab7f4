// Exact seeks and native steps through the playback command worker on the
// same clip in every common container, indexed or not, against the real
// engine. The frame shown is read from the code drawn along its bottom edge.
#include "TestMedia.hpp"
#include "WorkerOnEngine.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orvan {
namespace {

using test::TestMedia;
using Direction = KeyboardNavigationDirection;

using test::frameInterval;

class ContainerOnEngine : public WorkerOnEngine, public ::testing::WithParamInterface<TestMedia::ContainerClip> {
protected:
    void SetUp() override { attachAndLoad(GetParam().path); }

    bool seek(double target, bool accurate = true) { return provenSeek(target, accurate).completed(); }
    bool step(Direction direction, double origin) { return nativeStep(direction, origin).has_value(); }
};

TEST_P(ContainerOnEngine, ExactSeeksLandOnTheTargetsFrameAndStepsOnItsNeighbours)
{
    // Containers start their clocks in different places (a transport stream's
    // muxer adds an offset the engine takes away again, early audio moves the
    // video): the first frame's time is the origin of every target.
    ASSERT_TRUE(seek(0));
    ASSERT_EQ(shownFrame(), 0);
    const auto origin = position();
    ASSERT_TRUE(origin.has_value());
    ASSERT_LT(*origin, frameInterval);
    const auto timeOf = [&](int frame) { return *origin + frame * frameInterval; };

    // A backward step from a keyframe needs the group of pictures before it,
    // also where no seek has yet shown how early this file's demuxer must
    // start (as after playback paused there).
    const int keyframe = 50;
    ASSERT_TRUE(seek(timeOf(keyframe)));
    ASSERT_EQ(shownFrame(), keyframe);
    engine.api().setPropertyString(engine.handle(), MPVEngineDialect::demuxerSeekReachFileOption, "0");
    ASSERT_TRUE(step(Direction::backward, timeOf(keyframe)));
    EXPECT_EQ(shownFrame(), keyframe - 1);

    // Spread over the clip, forward and back, on both sides of keyframes; the
    // last, a keyframe, is where the steps start.
    const int frames[] = { 30, 63, 101, 15, 75, 138, 49, 5, 120, keyframe };
    static_assert(std::size(frames) == 10);
    for (const int frame : frames) {
        ASSERT_TRUE(seek(timeOf(frame))) << "to frame " << frame;
        EXPECT_EQ(shownFrame(), frame);
        const auto landed = position();
        ASSERT_TRUE(landed.has_value());
        EXPECT_NEAR(*landed, timeOf(frame), 1e-3) << "to frame " << frame;
    }

    ASSERT_TRUE(step(Direction::backward, timeOf(keyframe)));
    EXPECT_EQ(shownFrame(), keyframe - 1);
    ASSERT_TRUE(seek(timeOf(keyframe)));
    ASSERT_TRUE(step(Direction::forward, timeOf(keyframe)));
    EXPECT_EQ(shownFrame(), keyframe + 1);
}

INSTANTIATE_TEST_SUITE_P(CommonContainers, ContainerOnEngine, ::testing::ValuesIn(TestMedia::containerClips()),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace orvan
