// Frame steps at the edges of the media on the real engine: a first picture
// that comes after 0, a last picture that the sound outlasts, and a keyframe
// seek that shows a frame before its target. Every
// step ends in a settled pause on the frame the drawn picture shows, with a
// trace the offline checker passes.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Direction = KeyboardNavigationDirection;

class ControllerAtTheEdges : public ControllerOnShownView {
protected:
    // Opened paused at its beginning, with a trace recording.
    void open(const std::filesystem::path& clip)
    {
        trace = std::make_unique<TraceCapture>();
        controller->activateVideoRenderer([] {});
        controller->load(clip, std::nullopt, 1, true, false);
        ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 0; }, 30)) << "shows " << shownFrame();
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        ASSERT_TRUE(settles(30));
    }

    // Nothing in force, no step left and the pause on its anchor.
    bool settles(double limit)
    {
        PlaybackDiagnosticsSnapshot snapshot;
        const bool settled = runMainUntil(
            [&] {
                snapshot = controller->playbackDiagnosticsSnapshot();
                // What was published has caught up with the pause.
                return !controller->hasPendingFrameSteps() && isSettledPause(snapshot)
                    && controller->state().isPaused
                    && controller->state().position == controller->navigationPosition();
            },
            limit);
        EXPECT_TRUE(settled) << snapshot.displayText();
        return settled;
    }

    // A step ends within the watchdog's time of showing no progress, with a
    // margin for a busy machine; answers how long it took.
    double step(Direction direction)
    {
        QElapsedTimer took;
        took.start();
        controller->stepFrame(direction, std::nullopt);
        settles(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay() + 10);
        return took.elapsed() / 1000.0;
    }

    void seek(double position, bool exact)
    {
        controller->seek(position, exact);
        ASSERT_TRUE(runMainUntil([&] { return !controller->positionOperations().hasUserPositionOperation(); }, 30));
        settles(30);
    }

    // One drag through the target, ended playing or paused as the user is.
    void scrub(double target, bool playing)
    {
        controller->setScrubbing(true);
        controller->pauseEngineForScrubbing();
        controller->beginScrubPositionSession();
        controller->replaceScrubPositionTarget(target, false, std::nullopt);
        if (playing) {
            controller->finishPlayingScrubPosition(target);
        } else {
            controller->finishScrubPositionAsPaused(target);
        }
        controller->setScrubbing(false);
        ASSERT_TRUE(runMainUntil([&] { return !controller->positionOperations().hasUserPositionOperation(); }, 30));
        if (!playing) {
            settles(30);
        }
    }

    // The frame drawn, once the picture has held still.
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }

    // The published position lies within the frame's interval.
    void expectPositionOn(int frame, double firstFrame = 0, double framesPerSecond = 25)
    {
        const double position = controller->state().position;
        const double start = firstFrame + frame / framesPerSecond;
        EXPECT_GE(position, start - 0.002) << "frame " << frame;
        EXPECT_LT(position, start + 1 / framesPerSecond - 0.0005) << "frame " << frame;
    }

    void expectCleanTrace() { test::expectCleanTrace(*trace); }

    std::unique_ptr<TraceCapture> trace;
};

// A transport stream whose first picture comes about 1.4 s in: stepping back
// onto it and once more ends there at once, and play plays.
TEST_F(ControllerAtTheEdges, ABackwardStepFromAFirstFrameAfterZeroEndsOnIt)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::lateFirstPicture()));

    step(Direction::forward);
    EXPECT_EQ(shownFrame(), 1);
    step(Direction::backward);
    EXPECT_EQ(shownFrame(), 0);
    const double first = controller->state().position;
    EXPECT_NEAR(first, 1.41, 0.02);
    const double last = step(Direction::backward);
    EXPECT_EQ(shownFrame(), 0);
    EXPECT_LT(last, AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay() + 0.5);
    EXPECT_NEAR(controller->state().position, first, 0.002);
    // Once more: the first frame is known now, and the step is not taken.
    step(Direction::backward);
    EXPECT_EQ(shownFrame(), 0);

    controller->setPaused(false);
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() > 10; }, 30)) << "shows " << shownFrame();
    controller->setPaused(true);
    settles(30);
    expectCleanTrace();
}

// A play asked for while a step waits for its frame runs once the steps are
// done, also when the step fails: here the step back from the first picture.
TEST_F(ControllerAtTheEdges, APlayDuringAStepThatFailsIsNotLost)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::lateFirstPicture()));
    step(Direction::forward);
    step(Direction::backward);
    ASSERT_EQ(shownFrame(), 0);

    controller->stepFrame(Direction::backward, std::nullopt);
    ASSERT_TRUE(controller->hasPendingFrameSteps());
    controller->setPaused(false);
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() > 10; }, 30)) << "shows " << shownFrame();
    EXPECT_FALSE(controller->hasPendingFrameSteps());
    controller->setPaused(true);
    settles(30);
    expectCleanTrace();
}

// 10 s of pictures with 12 s of sound: a step onto the last picture shows it
// and commits no position past the end, a step back from it shows the one
// before, and a step forward from it ends there at once.
TEST_F(ControllerAtTheEdges, StepsOntoAndFromTheLastPictureShowEachPicture)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::soundOutlastsPicture()));
    seek(9.92, true);
    EXPECT_EQ(shownFrame(), 248);
    expectPositionOn(248);
    // Past the last picture the engine's clock follows the sound; the
    // position committed is the last picture's own all the same.
    for (int round = 0; round < 2; ++round) {
        step(Direction::forward);
        EXPECT_EQ(shownFrame(), 249) << round;
        expectPositionOn(249);
        step(Direction::backward);
        EXPECT_EQ(shownFrame(), 248) << round;
        expectPositionOn(248);
    }
    step(Direction::forward);
    const double forward = step(Direction::forward);
    EXPECT_EQ(shownFrame(), 249);
    expectPositionOn(249);
    EXPECT_LT(forward, AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay());
    expectCleanTrace();
}

// Exact seeks into the last picture's interval show it, while the engine's
// clock may stand past it: the step back shows the picture before all the
// same.
TEST_F(ControllerAtTheEdges, AStepBackFromAnExactSeekOntoTheLastPictureShowsTheOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::soundOutlastsPicture()));
    for (const double target : { 9.96, 9.99 }) {
        seek(target, true);
        EXPECT_EQ(shownFrame(), 249) << target;
        expectPositionOn(249);
        step(Direction::backward);
        EXPECT_EQ(shownFrame(), 248) << target;
        expectPositionOn(248);
    }
    expectCleanTrace();
}

// Played on past the last picture while the sound goes on: a step forward
// ends on the last picture, and a step back shows the one before.
TEST_F(ControllerAtTheEdges, AfterPlayingPastTheLastPictureStepsEndOnItAndTheOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::soundOutlastsPicture()));
    controller->setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return controller->state().position >= 10.6; }, 60));
    controller->setPaused(true);
    settles(30);
    EXPECT_EQ(shownFrame(), 249);
    const double forward = step(Direction::forward);
    EXPECT_EQ(shownFrame(), 249);
    EXPECT_LT(forward, AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay());
    step(Direction::backward);
    EXPECT_EQ(shownFrame(), 248);
    expectPositionOn(248);
    step(Direction::backward);
    EXPECT_EQ(shownFrame(), 247);
    expectPositionOn(247);
    expectCleanTrace();
}

// A 2 s clip of two pictures a second: an exact seek to its end shows the
// last picture (1.5 s), and a step back the one before it (1.0 s).
TEST_F(ControllerAtTheEdges, AStepBackFromAnExactSeekToTheEndShowsThePictureBeforeTheLast)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::twoFramesASecond()));
    seek(2.0, true);
    EXPECT_EQ(shownFrame(), 3);
    step(Direction::backward);
    EXPECT_EQ(shownFrame(), 2);
    EXPECT_GE(controller->state().position, 1.0 - 0.002);
    EXPECT_LT(controller->state().position, 1.5 - 0.002);
    expectCleanTrace();
}

// A keyframe seek to 4.1 s shows the keyframe at 4 s: the step goes on from
// the frame drawn.
TEST_F(ControllerAtTheEdges, AStepAfterAKeyframeSeekGoesOnFromTheFrameDrawn)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::soundOutlastsPicture()));
    seek(4.1, false);
    EXPECT_EQ(shownFrame(), 100);
    step(Direction::forward);
    EXPECT_EQ(shownFrame(), 101);
    expectPositionOn(101);
    expectCleanTrace();
}

// Exact seeks to a picture's start, into it and to 1 ms before the next
// show that picture and publish a position inside it; a keyframe seek
// publishes the keyframe it shows, and a step goes on from there.
TEST_F(ControllerAtTheEdges, ASeekShowsThePictureHoldingItsTargetAndPublishesAPositionInIt)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::counter720p()));
    struct Case {
        double target;
        int frame;
    };
    for (const Case c : { Case { 3.32, 83 }, Case { 3.33, 83 }, Case { 3.359, 83 }, Case { 3.36, 84 },
             Case { 0.039, 0 }, Case { 9.99, 249 } }) {
        seek(c.target, true);
        EXPECT_EQ(shownFrame(), c.frame) << c.target;
        expectPositionOn(c.frame);
        EXPECT_DOUBLE_EQ(controller->state().position, c.target);
    }
    seek(5.0, false);
    EXPECT_EQ(shownFrame(), 100);
    EXPECT_NEAR(controller->state().position, 4.0, 0.002);
    step(Direction::forward);
    EXPECT_EQ(shownFrame(), 101);
    expectPositionOn(101);
    expectCleanTrace();
}

// A seek or scrub while playing into the last picture's interval has no
// picture to play on to: it ends paused on the last picture, every time.
// Each round plays from the middle, on the engine's clock; a play from the
// last picture, which has nothing to play, ends paused on it at once.
TEST_F(ControllerAtTheEdges, PlayingIntoTheLastPictureEndsPausedOnIt)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::counter720p()));
    for (int round = 0; round < 4; ++round) {
        seek(5.0, true);
        controller->setPaused(false);
        ASSERT_TRUE(runMainUntil(
            [&] {
                return !controller->state().isPaused
                    && controller->movementRegime() == PlaybackMovementRegime::primaryClock;
            },
            30));
        if (round % 2 == 0) {
            scrub(9.96, true);
        } else {
            seek(9.99, true);
        }
        ASSERT_TRUE(runMainUntil([&] { return controller->state().isPaused; }, 30)) << round;
        settles(30);
        EXPECT_EQ(shownFrame(), 249) << round;
        expectPositionOn(249);
    }
    // Play from the last picture has nowhere to go: it ends paused there.
    controller->setPaused(false);
    settles(30);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_EQ(shownFrame(), 249);
    expectCleanTrace();
}

// A seek asked for as a pause begins takes the pause over and ends.
TEST_F(ControllerAtTheEdges, ASeekAsAPauseBeginsTakesItOver)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::counter720p()));
    controller->setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return controller->state().position > 0.5; }, 30));
    controller->setPaused(true);
    seek(5.0, true);
    EXPECT_EQ(shownFrame(), 125);
    expectPositionOn(125);
    expectCleanTrace();
}

// A seek asked for as play begins: play goes on from the seek's picture.
TEST_F(ControllerAtTheEdges, ASeekAsPlayBeginsPlaysOnFromItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::counter720p()));
    controller->setPaused(false);
    controller->seek(5.0, true);
    ASSERT_TRUE(runMainUntil([&] { return !controller->positionOperations().hasUserPositionOperation(); }, 30));
    EXPECT_TRUE(runMainUntil(
        [&] {
            return controller->movementRegime() == PlaybackMovementRegime::primaryClock
                && controller->state().position > 5.1;
        },
        10))
        << controller->playbackDiagnosticsSnapshot().displayText();
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    controller->setPaused(true);
    settles(30);
    expectCleanTrace();
}

// A scrub before the start settles on the first picture at once, with no
// seek to repeat; two paused seeks in a row replace one another cleanly.
TEST_F(ControllerAtTheEdges, AScrubBeforeTheStartAndSeeksInARowSettleCleanly)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::counter720p()));
    seek(2.0, true);
    controller->seek(2.5, true);
    seek(3.0, true);
    EXPECT_EQ(shownFrame(), 75);
    const auto seeksBefore = trace->recorded({ "frame.seekEvidenceEstablished" }).size();
    scrub(-1, false);
    EXPECT_EQ(shownFrame(), 0);
    EXPECT_EQ(controller->state().position, 0);
    EXPECT_LE(trace->recorded({ "frame.seekEvidenceEstablished" }).size() - seeksBefore, 2u);
    // Not-a-number targets go nowhere.
    controller->seek(std::nan(""), true);
    scrub(std::nan(""), false);
    settles(30);
    EXPECT_EQ(controller->state().position, 0);
    expectCleanTrace();
}

class ControllerAtOtherFrameRates : public ControllerAtTheEdges,
                                    public testing::WithParamInterface<TestMedia::FrameRateClip> { };

// Pictures that do not start on whole milliseconds: an exact seek to a
// picture's start, into it and to 1 ms before the next shows it and
// publishes a position inside it; a keyframe seek publishes the keyframe.
TEST_P(ControllerAtOtherFrameRates, ASeekShowsThePictureHoldingItsTarget)
{
    const auto& clip = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(clip.path));
    const double interval = 1 / clip.framesPerSecond;
    for (const int frame : { 18, 29, 51 }) {
        const double start = frame * interval;
        for (const double target : { start, start + interval / 2, start + interval - 0.001 }) {
            seek(target, true);
            EXPECT_EQ(shownFrame(), frame) << target;
            expectPositionOn(frame, 0, clip.framesPerSecond);
        }
    }
    // Keyframes come every 24 pictures.
    seek(30 * interval, false);
    EXPECT_EQ(shownFrame(), 24);
    EXPECT_NEAR(controller->state().position, 24 * interval, 0.002);
    step(Direction::forward);
    EXPECT_EQ(shownFrame(), 25);
    expectPositionOn(25, 0, clip.framesPerSecond);
    expectCleanTrace();
}

INSTANTIATE_TEST_SUITE_P(Clips, ControllerAtOtherFrameRates, testing::ValuesIn(TestMedia::frameRateClips()),
    [](const auto& info) { return info.param.name; });

// Files cut in half that still open: a seek past the last picture they
// hold shows that picture and publishes its time.
TEST_F(ControllerAtTheEdges, ASeekPastTheLastPictureOfACutFileShowsItAndPublishesItsTime)
{
    for (const auto& clip : { TestMedia::truncatedMP4(), TestMedia::truncatedTS() }) {
        ASSERT_NO_FATAL_FAILURE(open(clip));
        seek(6.0, true);
        const int frame = shownFrame();
        EXPECT_GT(frame, 100) << clip;
        EXPECT_LT(frame, 150) << clip;
        // The transport stream's pictures start 10 ms after its sound.
        EXPECT_NEAR(controller->state().position, frame / 25.0 + 0.005, 0.0075) << clip;
        expectCleanTrace();
    }
}

} // namespace
} // namespace orvan
