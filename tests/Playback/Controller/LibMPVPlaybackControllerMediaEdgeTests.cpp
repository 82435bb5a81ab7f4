// Frame steps at the edges of the media on the real engine: a first picture
// that comes after 0, a last picture that the sound outlasts, and a keyframe
// seek that shows a frame before its target. Every
// step ends in a settled pause on the frame the drawn picture shows, with a
// trace the offline checker passes.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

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

    // The frame drawn, once the picture has held still.
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }

    // The published position lies within the frame's interval.
    void expectPositionOn(int frame, double firstFrame = 0)
    {
        const double position = controller->state().position;
        const double start = firstFrame + frame / 25.0;
        EXPECT_GE(position, start - 0.002) << "frame " << frame;
        EXPECT_LT(position, start + 0.04 - 0.002) << "frame " << frame;
    }

    void expectCleanTrace()
    {
        for (const auto& record : trace->stop()) {
            EXPECT_FALSE(record.name.starts_with("invariant.")) << record.name;
        }
        const std::vector<std::string> arguments { trace->file().string() };
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(PlaybackTraceCheckCommand::run(arguments, out, err), PlaybackTraceCheckCommand::exitClean)
            << out.str() << err.str();
    }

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

// Exact seeks after the time of the picture before the last show the last,
// while the engine's clock may stand seconds before it: the step back shows
// the picture before the last all the same.
TEST_F(ControllerAtTheEdges, AStepBackFromAnExactSeekOntoTheLastPictureShowsTheOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(open(TestMedia::soundOutlastsPicture()));
    for (const double target : { 9.93, 9.97 }) {
        seek(target, true);
        EXPECT_EQ(shownFrame(), 249) << target;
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

} // namespace
} // namespace orvan
