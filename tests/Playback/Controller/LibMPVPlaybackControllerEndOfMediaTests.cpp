// Playing into the end of the media on the real engine ends in a settled
// pause, and a file loaded after a play was asked for heads for the pause.
#include "Playback/Transport/PlaybackTransportSession.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"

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

} // namespace
} // namespace orvan

namespace orvan {
namespace {

using namespace orvan::test;

// A play asked for while the file is still loading: the loaded file pauses
// through the transport, which heads for the pause at once instead of
// staying in the handoff to play until the watchdog steps in.
TEST(ControllerFileLoaded, APlayAskedForDuringTheLoadHeadsForThePause)
{
    ControllerOnScriptedEngine bench;
    auto& controller = *bench.controller;
    const auto file = TestMedia::counter720p();
    LibMPVPlaybackControllerTestAccess::pretendLoaded(controller, file, 0, MediaKind::video);
    controller.mediaLoad().begin(file, true, 0, false);
    bench.engine.setProperty("path", file.string());
    bench.engine.setProperty("vid", std::int64_t(1));

    controller.setPaused(false);
    auto& transport = controller.mediaSession().transport();
    ASSERT_TRUE(transport.state().handoff());
    ASSERT_EQ(transport.stableOrTargetMode().family(), PlaybackTransportFamily::primaryClock);

    LibMPVPlaybackControllerTestAccess::consumeEvents(controller, { MPVEventSnapshot { MPVEventSnapshot::FileLoaded {} } });
    ASSERT_TRUE(controller.mediaLoad().fileIsLoaded());
    EXPECT_EQ(controller.userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_EQ(transport.stableOrTargetMode(), PlaybackTransportMode::paused());
}

} // namespace
} // namespace orvan
