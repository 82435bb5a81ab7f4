/*
 * Checks small playback calculations and two state holders that work independently of each other.
 * The queue and readiness tests follow one object through a sequence of calls, so their lines
 * depend on the ones before. The others call functions with fixed numbers: volume mapping, seek
 * steps and tolerances, acceptance of approximate seek results, scrub jumps, extrapolated
 * positions and quad vertices. NaN and infinity appear among the inputs, since ordered comparisons
 * with NaN are false and can slip past a plain range check.
 */
#include "NonNumberValues.hpp"
#include "Playback/Model/Identities/LatestAsyncValueQueue.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Model/VideoFrameReadiness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

TEST(LatestAsyncValueQueue, SendsOnlyTheLatestValueOneRequestAtATime)
{
    LatestAsyncValueQueue<int> queue;
    queue.submit(1);
    queue.submit(2);
    queue.submit(3);
    // 1 and 2 were replaced while waiting and are not sent.
    EXPECT_EQ(queue.beginNext(10), 3);
    queue.submit(4);
    // The refusal must not consume the waiting 4: it is still the latest value, and request 12
    // receives it once 10 has completed.
    EXPECT_EQ(queue.beginNext(11), std::nullopt) << "one request in flight at a time";
    EXPECT_EQ(queue.latestValue(), 4);
    // Request 9 is not the one in flight, so its completion is ignored and request 10 keeps the
    // slot.
    EXPECT_FALSE(queue.complete(9));
    EXPECT_EQ(queue.inFlightRequestID, 10u);
    EXPECT_TRUE(queue.complete(10));
    EXPECT_EQ(queue.beginNext(12), 4);
    queue.replaceInFlightValue(5);
    EXPECT_EQ(queue.latestValue(), 5);

    LatestAsyncValueQueue<int> idle;
    // With nothing in flight there is no value to replace, and the queue stays equal to a new one.
    idle.replaceInFlightValue(7);
    EXPECT_EQ(idle, LatestAsyncValueQueue<int> {});
}

TEST(VideoFrameReadiness, CountsOnlyFramesPublishedAfterTheLoadOnConfiguredVideo)
{
    VideoFrameReadiness readiness;
    readiness.beginLoad(40);
    readiness.configureVideo();
    // 40 is the serial the load began with, so this render is not new; it takes a higher one to
    // count.
    readiness.observeRender(40);
    EXPECT_FALSE(readiness.hasPreparedFrame());
    readiness.observeRender(41);
    EXPECT_TRUE(readiness.hasPreparedFrame());
    // A late 39 does not pull the serial back from 41.
    readiness.observeRender(39);
    EXPECT_EQ(readiness.latestRenderSerial, 41u);
    readiness.beginLoad(41);
    // 42 is newer than 41, but beginLoad() dropped the earlier configuration, so configureVideo()
    // has to follow each load.
    readiness.observeRender(42);
    EXPECT_FALSE(readiness.hasPreparedFrame()) << "video not configured for the new load yet";
}

TEST(VolumeScale, MapsDisplayedVolumeOntoTheEnginesCurveAndBack)
{
    for (double silent : { 0.0, -5.0, nan })
        EXPECT_EQ(VolumeScale::mpvVolume(silent), 0) << silent;
    EXPECT_DOUBLE_EQ(VolumeScale::mpvVolume(150), 100);
    // The figures fit a geometric curve from about 10.8 to 100: halfway lies the square root of
    // 10.8 * 100, about 32.9, where a straight line would give 55.4.
    EXPECT_NEAR(VolumeScale::mpvVolume(50), 32.9, 0.05);
    // Just above zero the result jumps to about 10.8, so an engine volume below that, like the 5
    // further down, is displayed as 0.
    EXPECT_NEAR(VolumeScale::mpvVolume(1e-9), 10.8, 0.05);
    EXPECT_DOUBLE_EQ(VolumeScale::displayedVolume(100), 100);
    EXPECT_EQ(VolumeScale::displayedVolume(5), 0);
    EXPECT_EQ(VolumeScale::displayedVolume(nan), 0);
    // Steps of 0.5 are exact in binary, so the loop does reach 100.
    for (double displayed = 0.5; displayed <= 100; displayed += 0.5)
        EXPECT_NEAR(VolumeScale::displayedVolume(VolumeScale::mpvVolume(displayed)), displayed, 1e-9);
}

TEST(SeekDistances, RelativeStepsAndKeyboardTolerances)
{
    // 120 / 60 = 2 is used as it is. 30 / 60 = 0.5 is raised to the minimum of 1, and 3600 / 60 =
    // 60 is cut to the 5 passed first.
    EXPECT_EQ(RelativeSeekStep::duration(5, 120, 1.0 / 60, 1), 2);
    EXPECT_EQ(RelativeSeekStep::duration(5, 30, 1.0 / 60, 1), 1);
    EXPECT_EQ(RelativeSeekStep::duration(5, 3600, 1.0 / 60, 1), 5);

    // The result is the product of the last two arguments, capped by the first: 0.25 * 5 = 1.25
    // fits under 2 but is cut to 1 in the next check. A negative product or a NaN gives 0.
    EXPECT_DOUBLE_EQ(KeyboardSeekTolerance::maximumKeyframeError(2, 0.25, 5), 1.25);
    EXPECT_DOUBLE_EQ(KeyboardSeekTolerance::maximumKeyframeError(1, 0.25, 5), 1);
    EXPECT_EQ(KeyboardSeekTolerance::maximumKeyframeError(2, 0.25, -5), 0);
    EXPECT_EQ(KeyboardSeekTolerance::maximumKeyframeError(nan, 0.25, 5), 0);
}

TEST(ApproximateKeyframeAcceptance, DemandsProgressPastTheOriginInTimeAndWithinTheError)
{
    // The error may be 1.0, the decision interval is 0.1 and the origin is 10. For target 11,
    // position 10.5 is 0.5 off and passes, while 12.5 is 1.5 off and fails.
    const ApproximateSeekPolicy policy(1.0, 0.1, false, 10.0, ApproximateSeekPolicy::Acquisition::standard());
    struct Case {
        double position, target, elapsed;
        bool accepted;
    };
    for (const Case& c : {
             Case { 10, 10.5, 0.05, false }, // no progress from the origin
             Case { 10.5, 11, 0.05, true },
             Case { 10.5, 11, 0.2, false }, // decided too late
             Case { 9.5, 9, 0.05, true }, // backward target
             Case { infinity, 11, 0.05, false },
             Case { 12.5, 11, 0.05, false }, // beyond the error
         })
        EXPECT_EQ(ApproximateKeyframeAcceptance::accepts(c.position, c.target, policy, c.elapsed), c.accepted)
            << c.position << " for " << c.target;

    const ApproximateSeekPolicy atOrigin(1.0, 0.1, false, 11.0, ApproximateSeekPolicy::Acquisition::standard());
    // The error is 0 and no time has passed, but the position equals the origin, so there is no
    // progress to accept.
    EXPECT_FALSE(ApproximateKeyframeAcceptance::accepts(11, 11, atOrigin, 0));
    EXPECT_FALSE(ApproximateKeyframeAcceptance::accepts(11, 11, ApproximateSeekPolicy::exactWithIntermediaryFrames(), 0))
        << "a decision interval of 0 refuses everything";
}

TEST(ApproximateKeyframeAcceptance, TheWindowHoldsUpToItsLastInstantAndOnlyBeyondTheOrigin)
{
    const ApproximateSeekPolicy policy(2.0, 0.1, false, 19.5, ApproximateSeekPolicy::Acquisition::standard());
    struct Case {
        double position, elapsed;
        bool accepted;
    };
    for (const Case& c : {
             Case { 19.8, 0.1, true }, // the interval's last instant still decides
             Case { 19.0, 0.05, false }, // within the error, but not beyond the origin
         })
        EXPECT_EQ(ApproximateKeyframeAcceptance::accepts(c.position, 20, policy, c.elapsed), c.accepted) << c.position;
    const ApproximateSeekPolicy noInterval(2.0, 0, false, std::nullopt, ApproximateSeekPolicy::Acquisition::standard());
    // No origin is set and the position hits the target, so only the zero interval can refuse.
    // Since an elapsed time equal to the interval is accepted above, zero needs a rule of its own.
    EXPECT_FALSE(ApproximateKeyframeAcceptance::accepts(20, 20, noInterval, 0));
}

TEST(ScrubAndPosition, JumpThresholdAndExtrapolation)
{
    EXPECT_TRUE(ScrubJumpPolicy::requiresNewPreview(0, 1.8, 0.04, 0.1));
    // At 0.1 s per pixel, 8 pixels are only 0.8 s, yet 1.7 is not enough: a higher threshold
    // applies here, above 1.7 and at most 1.8.
    EXPECT_FALSE(ScrubJumpPolicy::requiresNewPreview(0, 1.7, 0.04, 0.1));
    EXPECT_TRUE(ScrubJumpPolicy::requiresNewPreview(10, 8, 0.04, 0.25)) << "8 pixels of 0.25 s is 2 s, either way";

    // 99.5 + 1 = 100.5 is cut to the duration, and 0.5 - 2 = -1.5 is raised to 0.
    EXPECT_DOUBLE_EQ(PlaybackPositionPresentation::position(99.5, 1, 1, 100), 100);
    EXPECT_DOUBLE_EQ(PlaybackPositionPresentation::position(0.5, 1, -2, 100), 0);
}

TEST(TextureQuadGeometry, DrawsAStripFromBottomLeftToTopRight)
{
    // Corners run bottom left, bottom right, top left, top right, as a triangle strip needs to
    // fill the rectangle. The texture coordinates must keep the same order, or corners and picture
    // no longer match.
    EXPECT_EQ(TextureQuadGeometry::positions(0.5f, 1.0f), (std::array<float, 8> { -0.5f, -1, 0.5f, -1, -0.5f, 1, 0.5f, 1 }));
    EXPECT_EQ(TextureQuadGeometry::textureCoordinates(), (std::array<float, 8> { 0, 0, 1, 0, 0, 1, 1, 1 }));
}

} // namespace
} // namespace orvan
