// Where a position operation stands once its command showed a picture.
#include "Playback/Position/ShownPicturePosition.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

// Builds the evidence of a finished seek at the given engine position. Passing false for accurate
// stands for a keyframe seek. The seek's own target stays 0, as the tests hand theirs to resolve()
// separately.
MPVDecoderFrameEvidence shown(std::optional<double> position, double interval,
    std::optional<double> lastPicture = std::nullopt, bool accurate = true)
{
    return { .ticket = MPVDecoderTicket(nullptr, 0),
        .command = MPVDecoderFrameEvidence::Seek { .target = 0, .accurate = accurate },
        .paused = true,
        .settledEnginePosition = position,
        .frameInterval = interval,
        .lastPictureTime = lastPicture };
}

// The target while the picture shown holds it; otherwise the picture's time.
TEST(ShownPicturePosition, TheTargetWhileThePictureShownHoldsItElseThePicturesTime)
{
    struct Case {
        const char* name;
        double target;
        MPVDecoderFrameEvidence evidence;
        double position;
    };
    // A picture holds its start up to start plus interval. At 3.32 with 0.04 s that ends at 3.36,
    // so 3.359 stays. From 5.090022 it ends at 5.130022, so 5.13003 gives way to the picture's
    // time. Without an interval an accurate seek keeps its target and a keyframe seek takes the
    // engine's position. A known last picture at 9.96 keeps 9.99 but turns 11 into 9.96.
    const Case cases[] = {
        { "a picture's start", 3.32, shown(3.32, 0.04), 3.32 },
        { "mid-picture", 3.33, shown(3.32, 0.04), 3.33 },
        { "1 ms before the next", 3.359, shown(3.32, 0.04), 3.359 },
        { "a time rounded down to milliseconds", 3.42008, shown(3.42, 1001.0 / 24000), 3.42008 },
        { "a time rounded up to milliseconds", 3.46179, shown(3.462, 1001.0 / 24000), 3.462 },
        { "a keyframe before the target", 5.0, shown(4.0, 0.04, std::nullopt, false), 4.0 },
        { "the end of the picture's interval", 5.13003, shown(5.090022, 0.04), 5.090022 },
        { "the last picture a damaged file decodes", 6.0, shown(3.92, 0.04), 3.92 },
        { "a picture after the target", 0.5, shown(1.4, 0.04), 1.4 },
        { "no pictures, the sound's clock off the target", 1.5, shown(1.30413, 0), 1.5 },
        { "no frame rate, a keyframe", 5.0, shown(4.0, 0, std::nullopt, false), 4.0 },
        { "no position", 5.0, shown(std::nullopt, 0.04), 5.0 },
        { "past the last picture, within it", 9.99, shown(10.0053, 0.04, 9.96), 9.99 },
        { "past the last picture, after it", 11.0, shown(11.0, 0.04, 9.96), 9.96 },
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ShownPicturePosition::resolve(c.target, c.evidence), c.position) << c.name;
    }
}

TEST(ShownPicturePosition, OnlyTheLastPicturesIntervalAndTheEndHaveNoPictureAfterThem)
{
    struct Case {
        double position;
        double framesPerSecond;
        double duration;
        bool last;
    };
    // At 25 pictures a second and 10 s, the last interval begins at 10 - 1/25 = 9.96. That value
    // counts as inside, 9.959 does not, and positions past the end do. A NaN or a missing duration
    // gives false.
    const Case cases[] = {
        { 9.96, 25, 10, true },
        { 9.99, 25, 10, true },
        { 9.959, 25, 10, false },
        { 9.92, 25, 10, false },
        { 10, 0, 10, true },
        { 12, 25, 10, true },
        { 9.99, 0, 10, false }, // no frame rate: only the end
        { 5, 25, 0, false }, // no duration
        { std::nan(""), 25, 10, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownPicturePosition::isInLastPicture(c.position, c.framesPerSecond, c.duration), c.last)
            << c.position;
    }
}

} // namespace
} // namespace orvan
