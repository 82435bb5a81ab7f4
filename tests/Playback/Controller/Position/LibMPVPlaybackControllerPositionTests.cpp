#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"

#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace orvan::test;

// Seeks through the controller on the real engine, read back from the
// drawn picture.
using ControllerPosition = ControllerOnShownView;

TEST_F(ControllerPosition, APausedLoadShowsItsFrameAndSeeksLandOnTheirFrames)
{
    std::vector<double> settled;
    std::vector<std::filesystem::path> ready;
    controller->setOnPositionOperationSettled([&](double position) { settled.push_back(position); });
    controller->setOnVideoFrameReady([&](const std::filesystem::path& url) { ready.push_back(url); });
    TraceCapture trace;
    controller->activateVideoRenderer([] {});
    controller->load(TestMedia::counter720p(), 2, 1, true, false);
    ASSERT_TRUE(shows(50)) << "shows " << shownFrame();
    // Announced once per configuration of the video: the engine may
    // reconfigure it again during the load, and each time the prepared
    // picture is announced anew.
    ASSERT_TRUE(runMainUntil([&] { return !ready.empty(); }, 30));
    for (const auto& url : ready) {
        EXPECT_EQ(url, TestMedia::counter720p());
    }
    // Media replacement commits the new playback; the load's anchor then
    // stands where it was asked, on the frame drawn.
    controller->presentPreparedVideoFrame();
    controller->completePendingLoad();
    ASSERT_TRUE(runMainUntil([&] { return controller->stablePauseTransition().settledAnchor().has_value(); }, 30));
    EXPECT_EQ(controller->stablePauseTransition().settledAnchor()->position, 2);
    EXPECT_EQ(trace.stop({ "media.loadFrameAccepted" }).size(), 1u);

    controller->seek(6, true);
    ASSERT_TRUE(shows(150)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !settled.empty(); }, 30));
    EXPECT_EQ(settled.back(), 6);

    // 3.5 s lies in frame 87's interval.
    controller->seekBy(-2.5);
    ASSERT_TRUE(shows(87)) << "shows " << shownFrame();
    EXPECT_TRUE(controller->state().isPaused);
}

TEST_F(ControllerPosition, FrameStepsMoveOneFrameEitherWay)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 2, 50));
    ASSERT_TRUE(runMainUntil([&] { return controller->internalPlaybackState().as<StablePausedState>() != nullptr; }, 30));

    controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
    ASSERT_TRUE(shows(51)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps(); }, 30));
    controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
    ASSERT_TRUE(shows(50)) << "shows " << shownFrame();
}

TEST_F(ControllerPosition, PlayMovesThePictureOnAndAPauseStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 1, 25));

    controller->setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() > 40; }, 30)) << "shows " << shownFrame();
    controller->setPaused(true);
    // The pause settles on a stable anchor; the picture then stays.
    ASSERT_TRUE(runMainUntil([&] { return controller->stablePauseTransition().settledAnchor().has_value()
                                       && !controller->stablePauseTransition().pendingAnchor(); },
        30));
    const int paused = shownFrame();
    runMainUntil([] { return false; }, 0.5);
    EXPECT_EQ(shownFrame(), paused);
    EXPECT_LT(paused, 250);
    EXPECT_TRUE(controller->state().isPaused);
}

// A seek or scrub prepared its frame while the user tracks at a rate the
// engine cannot play: the movement's own clock carries on from there.
TEST(ControllerPreparedTracking, AnAppDrivenRateRestartsTheMovementsClockAtThePreparedPosition)
{
    ControllerOnScriptedEngine bench;
    auto& controller = *bench.controller;
    controller.mediaLoadSequence().adoptLoadedFile(TestMedia::counter720p(), 5, MediaKind::video);
    controller.core().editState().duration = 10;
    auto& transport = controller.mediaSession().transport();
    settleTransportOn(transport, PlaybackTransportMode::logicalClock(-4));
    ASSERT_TRUE(controller.appDrivenMovement().clock()) << "no movement session";
    bench.scheduler.advance(2);
    const double now = bench.scheduler.clock().now();

    controller.resumeTrackingFromPreparedPosition(7.5, -4);
    const auto clock = controller.appDrivenMovement().clock();
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->position(now), 7.5);
    EXPECT_EQ(clock->position(now + 0.5), 5.5);
    EXPECT_EQ(controller.state().position, 7.5);
    EXPECT_EQ(controller.state().trackingRate, -4);
    EXPECT_EQ(controller.state().direction, PlaybackDirection::backward);
    EXPECT_FALSE(controller.state().isPaused);
    EXPECT_EQ(controller.authoritativePosition(), 7.5);
    EXPECT_EQ(transport.stableOrTargetMode(), PlaybackTransportMode::logicalClock(-4));

    // Past the end the clock holds to the media.
    controller.resumeTrackingFromPreparedPosition(12, -4);
    EXPECT_EQ(controller.appDrivenMovement().clock()->position(now), 10);
}

// Media replacement and the window commit a paused load the moment its
// picture is announced, which may well be before the picture of the load's
// position was captured: the commit lets go of the previous picture then,
// and the load must still settle on its anchor, at its position.
class ControllerCommitOnReady : public ControllerOnShownView, public ::testing::WithParamInterface<double> { };

TEST_P(ControllerCommitOnReady, APausedLoadCommittedAsItsPictureIsAnnouncedSettlesOnItsPosition)
{
    const double position = GetParam();
    TraceCapture trace;
    int commits = 0;
    controller->setOnVideoFrameReady([&](const std::filesystem::path&) {
        ++commits;
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
    });
    controller->activateVideoRenderer([] {});
    controller->load(TestMedia::counter720p(), position, 1, true, false);

    const auto& stablePause = controller->stablePauseTransition();
    ASSERT_TRUE(runMainUntil([&] { return stablePause.settledAnchor().has_value(); }, 30))
        << "the load's anchor is still pending";
    // A video the engine configures twice is announced twice.
    EXPECT_GE(commits, 1);
    EXPECT_EQ(stablePause.settledAnchor()->position, position);
    EXPECT_FALSE(stablePause.pendingAnchor());
    EXPECT_TRUE(shows(static_cast<int>(std::lround(position * 25)))) << "shows " << shownFrame();
    EXPECT_TRUE(controller->state().isPaused);
    const auto records = trace.stop();
    EXPECT_EQ(std::ranges::count(names(records), "media.loadFrameAccepted"), 1);
    for (const auto& record : records) {
        EXPECT_FALSE(record.name.starts_with("invariant.")) << record.name;
    }
}

// The beginning opens without a start argument, and so without a seek.
INSTANTIATE_TEST_SUITE_P(Positions, ControllerCommitOnReady, ::testing::Values(0.0, 0.4, 2.0));

} // namespace
} // namespace orvan
