// Playing into the end of the media on the real engine ends in a settled
// pause, and a play asked for while a file loads ends in the load's pause.
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

class ControllerAtTheEnd : public ControllerOnShownView {
protected:
    PlaybackTransportSession& transport() { return controller->mediaSession().transport(); }

    void runMainFor(double seconds)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        runMainUntil([&] { return elapsed.elapsed() >= seconds * 1000; }, seconds + 1);
    }

    // Whether the controller answers a wait for an anchor with true.
    bool anchorWaitAnswersTrue()
    {
        std::vector<bool> answers;
        controller->waitForStablePlaybackAnchor(Continuation<bool>([&](bool value) { answers.push_back(value); }));
        EXPECT_TRUE(runMainUntil([&] { return !answers.empty(); }, 30)) << "the wait never ended";
        return answers == std::vector { true };
    }
};

// 0.8 s before the end of the 10 s clip, play for 2.5 s: the engine stops at
// its end, and the controller pauses with it, on an anchor.
TEST_F(ControllerAtTheEnd, PlayingIntoTheEndSettlesOnAStablePause)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 9.2, 230));
    controller->setPaused(false);
    ASSERT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    runMainFor(2.5);

    EXPECT_TRUE(controller->state().isAtEnd);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_TRUE(runMainUntil([&] { return !transport().state().handoff(); }, 10)) << "a handoff stays in flight";
    EXPECT_EQ(transport().stableOrTargetMode(), PlaybackTransportMode::paused());
    EXPECT_TRUE(runMainUntil([&] { return controller->internalPlaybackState().currentStablePausedAnchor().has_value(); }, 10))
        << "no anchor";
    EXPECT_TRUE(anchorWaitAnswersTrue());
    EXPECT_TRUE(controller->state().isPaused);
}

// A play asked for while the real engine still loads the file. Started
// there, it failed for want of a file and left a recovery the load's pause
// never settled, or its engine writes landed the load on the keyframe
// before its position.
class ControllerPlayingDuringTheLoad : public ControllerAtTheEnd {
protected:
    // A paused load at 3 s whose picture is presented once it is ready, as a
    // media replacement does, and a play right after the load was asked for:
    // the loaded file pauses, and the load ends in a settled pause on its
    // picture at 3 s, without the lifecycle watchdog's repair.
    void loadPlayingAtOnceEndsInASettledPause()
    {
        int ready = 0;
        controller->setOnVideoFrameReady([&](const std::filesystem::path&) {
            ++ready;
            controller->presentPreparedVideoFrame();
            controller->completePendingLoad();
        });
        controller->load(TestMedia::counter720p(), 3, 1, true, false);
        ASSERT_FALSE(controller->mediaLoad().fileIsLoaded());
        TraceCapture trace;
        controller->setPaused(false);
        ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
        EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);

        EXPECT_TRUE(runMainUntil([&] { return isSettledPause(controller->playbackDiagnosticsSnapshot()); }, 10))
            << controller->playbackDiagnosticsSnapshot().displayText();
        EXPECT_GE(ready, 1);
        EXPECT_FALSE(transport().state().handoff());
        EXPECT_EQ(transport().stableOrTargetMode(), PlaybackTransportMode::paused());
        EXPECT_TRUE(anchorWaitAnswersTrue());
        EXPECT_TRUE(controller->state().isPaused);
        EXPECT_EQ(controller->state().position, 3);
        EXPECT_EQ(shownFrame(), 75) << controller->playbackDiagnosticsSnapshot().displayText();
        EXPECT_TRUE(trace
                        .stop({ "transition.failedFinalTargetRetry", "transition.failedPositionCommandRetry",
                            "transition.progressStalled" })
                        .empty())
            << "the watchdog stepped in";
    }
};

TEST_F(ControllerPlayingDuringTheLoad, OnAViewThatShowsNothingYet)
{
    controller->activateVideoRenderer([] {});
    loadPlayingAtOnceEndsInASettledPause();
}

TEST_F(ControllerPlayingDuringTheLoad, InPlaceOfAPictureShown)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 1, 25));
    ASSERT_TRUE(runMainUntil([&] { return isSettledPause(controller->playbackDiagnosticsSnapshot()); }, 30));
    loadPlayingAtOnceEndsInASettledPause();
}

} // namespace
} // namespace orvan

namespace orvan {
namespace {

using namespace orvan::test;

// A play asked for while the engine still loads the file starts nothing:
// no handoff, and the load's settlement stays pending. The user sees
// playing until the loaded file pauses, which it does through the
// transport, already at rest in the pause.
TEST(ControllerFileLoaded, APlayAskedForDuringTheLoadStartsNothingAndTheLoadedFilePauses)
{
    ControllerOnScriptedEngine bench;
    auto& controller = *bench.controller;
    const auto file = TestMedia::counter720p();
    controller.mediaLoadSequence().adoptLoadedFile(file, 0, MediaKind::video);
    controller.mediaLoad().begin(file, true, 0, false);
    controller.stablePauseTransition().beginAnchorSettlement(controller.mediaSession().id(),
        StablePlaybackAnchorSettlementReason::mediaLoad, 0);
    bench.engine.setProperty("path", file.string());
    bench.engine.setProperty("vid", std::int64_t(1));
    auto& transport = controller.mediaSession().transport();
    const auto loadIsPending = [&] {
        const auto& pending = controller.stablePauseTransition().pendingAnchor();
        return pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad;
    };

    controller.setPaused(false);
    EXPECT_EQ(controller.userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_FALSE(transport.state().handoff());
    EXPECT_EQ(transport.stableOrTargetMode(), PlaybackTransportMode::paused());
    EXPECT_TRUE(loadIsPending());

    controller.mediaLoadSequence().consumeEvents({ MPVEventSnapshot { MPVEventSnapshot::FileLoaded {} } });
    ASSERT_TRUE(controller.mediaLoad().fileIsLoaded());
    EXPECT_EQ(controller.userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_FALSE(transport.state().handoff());
    EXPECT_EQ(transport.stableOrTargetMode(), PlaybackTransportMode::paused());
    EXPECT_TRUE(loadIsPending());
}

} // namespace
} // namespace orvan
