/*
 * Drives the controller through its playback interface alone and compares what it reports with the
 * picture on the view. Callbacks append to local vectors while the main loop runs, so the tests
 * wait for an entry or for a movement regime and then check the last value. The engine-backed
 * tests load or open a clip paused, move it by seeks, steps or play, and read the frame number
 * back. The last test runs without an engine and covers the calls that must still answer then.
 */
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"

#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The controller as the window and input side see it: only the playback
// interface, on the real engine, read back from the drawn picture.
using ControllerThroughThePlaybackInterface = ControllerOnShownView;

TEST_F(ControllerThroughThePlaybackInterface, PlayPauseSeekAndStepsMoveThePicture)
{
    PlaybackControlling& playback = *controller;
    EXPECT_EQ(playback.videoView(), &view);
    EXPECT_EQ(playback.projectionVideoView(), nullptr);

    std::vector<std::filesystem::path> ready;
    std::vector<double> anchors;
    std::vector<double> settled;
    std::vector<UserFacingPlaybackState> announced;
    playback.setOnVideoFrameReady([&](const std::filesystem::path& url) { ready.push_back(url); });
    playback.setOnStableAnchorEstablished([&](double position) { anchors.push_back(position); });
    playback.setOnPositionOperationSettled([&](double position) { settled.push_back(position); });
    playback.setOnUserFacingPlaybackStateChange([&](UserFacingPlaybackState state) { announced.push_back(state); });

    playback.activateVideoRenderer([] {});
    // Loaded paused at 2 s, which at 25 frames a second is picture 50.
    playback.load(TestMedia::counter720p(), 2, 1, true, false);
    ASSERT_TRUE(shows(50)) << "shows " << shownFrame();
    // The new picture has to be ready before it is presented, and the load is completed only after
    // that.
    ASSERT_TRUE(runMainUntil([&] { return !ready.empty(); }, 30));
    playback.presentPreparedVideoFrame();
    playback.completePendingLoad();
    ASSERT_TRUE(runMainUntil([&] { return !anchors.empty() && !playback.movementRegime(); }, 30))
        << "a stable pause has no movement regime";
    EXPECT_EQ(anchors.back(), 2);

    playback.seek(6, true);
    // Read straight after the call, with no turn of the main loop between, so the seek has to take
    // the regime over at once.
    EXPECT_EQ(playback.movementRegime(), PlaybackMovementRegime::goalDirected);
    ASSERT_TRUE(shows(150)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !settled.empty(); }, 30));
    EXPECT_EQ(settled.back(), 6);
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // image. An answer without an image thus ends the wait and fails on the next check instead of
    // timing out.
    std::optional<std::optional<QImage>> copied;
    playback.copyCurrentVideoFrame([&](std::optional<QImage> image) { copied = std::move(image); });
    ASSERT_TRUE(runMainUntil([&] { return copied.has_value(); }, 30));
    ASSERT_TRUE(*copied) << "no frame copied";
    EXPECT_EQ(drawnFrameCode(**copied), 150);

    stepForward(playback);
    ASSERT_TRUE(shows(151)) << "shows " << shownFrame();
    // The picture can show the new frame while the step is still in progress. The next step waits
    // until none is pending and the pause has no regime, so that it starts from a settled frame.
    ASSERT_TRUE(runMainUntil([&] { return !playback.hasPendingFrameSteps() && !playback.movementRegime(); }, 30));
    stepBackward(playback);
    ASSERT_TRUE(shows(150)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !playback.hasPendingFrameSteps() && !playback.movementRegime(); }, 30));

    playback.setPaused(false);
    EXPECT_EQ(playback.userFacingPlaybackState(), UserFacingPlaybackState::playing);
    // Sixteen pictures past 150 take about 0.64 s of playing, so a single late frame cannot pass
    // for playback.
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() > 165; }, 30)) << "shows " << shownFrame();
    EXPECT_EQ(playback.movementRegime(), PlaybackMovementRegime::primaryClock);

    playback.setPaused(true);
    ASSERT_TRUE(runMainUntil([&] { return !playback.movementRegime(); }, 30)) << "the pause never settled";
    EXPECT_TRUE(playback.state().isPaused);
    // Earlier anchors stay in the list, so only the last one belongs to this pause. It must be the
    // very position that navigation goes on from.
    EXPECT_NEAR(anchors.back(), playback.navigationPosition(), 1e-9);
    EXPECT_NE(std::find(announced.begin(), announced.end(), UserFacingPlaybackState::playing), announced.end());
    EXPECT_EQ(announced.back(), UserFacingPlaybackState::paused);
}

// A seek while the engine plays stops the engine for the seek's proven frame
// and plays on from there: it settles instead of being retried forever.
TEST_F(ControllerThroughThePlaybackInterface, ASeekWhilePlayingSettlesAndPlaysOnFromItsTarget)
{
    PlaybackControlling& playback = *controller;
    std::vector<double> settled;
    playback.setOnPositionOperationSettled([&](double position) { settled.push_back(position); });
    openPaused(TestMedia::counter720p(), 1, 25);
    playback.setPaused(false);
    // Waits until playback really runs on the clock, so that the seek meets a playing engine and
    // not one still starting.
    ASSERT_TRUE(runMainUntil([&] { return playback.movementRegime() == PlaybackMovementRegime::primaryClock; }, 30));

    playback.seek(6, true);
    ASSERT_TRUE(runMainUntil([&] { return !settled.empty(); }, 30)) << playback.playbackDiagnosticsSnapshot().displayText();
    EXPECT_EQ(settled.back(), 6);
    ASSERT_TRUE(runMainUntil([&] { return playback.movementRegime() == PlaybackMovementRegime::primaryClock; }, 30))
        << playback.playbackDiagnosticsSnapshot().displayText();
    EXPECT_EQ(playback.userFacingPlaybackState(), UserFacingPlaybackState::playing);
    // The target is picture 150, so passing 155 shows that the picture moves on after the seek and
    // that more than the reported state has changed.
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() > 155; }, 30)) << "shows " << shownFrame();
}

// Playing on at another speed than the pause was made at starts from the
// paused frame, not from where the engine's output of the old speed reached.
TEST_F(ControllerThroughThePlaybackInterface, PlayingOnAtAnotherSpeedStartsFromThePausedFrame)
{
    PlaybackControlling& playback = *controller;
    std::vector<double> anchors;
    playback.setOnStableAnchorEstablished([&](double position) { anchors.push_back(position); });
    openPaused(TestMedia::counter720p(), 1, 25);
    playback.setSpeed(4);
    playback.setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() > 50; }, 30)) << "shows " << shownFrame();
    // Drops the anchors noted so far, so that the wait below can only be met by the one this pause
    // makes.
    anchors.clear();
    playback.setPaused(true);
    ASSERT_TRUE(runMainUntil([&] { return !anchors.empty() && !playback.movementRegime(); }, 30));
    const int paused = shownFrame();

    playback.setSpeed(1);
    playback.setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return playback.movementRegime() == PlaybackMovementRegime::primaryClock; }, 30));
    // A fifth of a second at normal speed is five frames; the old speed's
    // output reached a second further.
    runMainUntil([] { return false; }, 0.2);
    const int playing = shownFrame();
    // Normal speed gives about 5 pictures in the wait, while a start from the old speed's output
    // would be about 25 ahead. The limit of 20 lies between the two and leaves room for a slow
    // machine; the lower bound catches a jump back.
    EXPECT_GE(playing, paused);
    EXPECT_LT(playing, paused + 20) << "paused on " << paused;
}

TEST_F(ControllerWithoutEngine, TheViewsSwitchesAndAFrameCopyAnswerWithoutAnEngine)
{
    PlaybackControlling& playback = *controller;
    EXPECT_EQ(playback.videoView(), &view);
    EXPECT_FALSE(playback.isPreparingVideoTrack());

    playback.setColorProfileEnabled(true);
    EXPECT_TRUE(playback.colorProfileDiagnostics().conversionEnabled);
    playback.setColorProfileEnabled(false);
    EXPECT_FALSE(playback.colorProfileDiagnostics().conversionEnabled);
    // A value above the range is held to its upper end: 1.2 is stored as 1.
    playback.setControlsBackdrop(1.2);
    EXPECT_EQ(view.controlsBackdropAlpha(), 1);

    std::optional<std::optional<QImage>> copied;
    playback.copyCurrentVideoFrame([&](std::optional<QImage> image) { copied = std::move(image); });
    // The callback has to come even with no engine to copy from, and then carries no image; a
    // caller waiting for it is not left hanging.
    ASSERT_TRUE(runMainUntil([&] { return copied.has_value(); }, 10));
    EXPECT_FALSE(*copied);
}

} // namespace
} // namespace orvan
