// Seeks, frame steps and scrubs through the controller on the real engine,
// each until the playback has settled on a stable pause that the diagnostics
// snapshot reports and the drawn picture shows, with a trace that the
// offline checker passes.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

class ControllerSettlement : public ControllerOnShownView {
protected:
    void SetUp() override
    {
        ControllerOnShownView::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        trace = std::make_unique<TraceCapture>();
        controller->setDiagnosticsDisplayIsRequested([] { return true; });
        controller->setOnPlaybackDiagnosticsChange(
            [this](const PlaybackDiagnosticsSnapshot& snapshot) { published.push_back(snapshot); });
        controller->activateVideoRenderer([] {});
        controller->load(TestMedia::counter720p(), 2, 1, true, false);
        ASSERT_TRUE(shows(50)) << "shows " << shownFrame();
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        settledAt(2);
    }

    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
    bool shows(int frame)
    {
        return runMainUntil([&] { return shownFrame() == frame; }, 30);
    }

    // Settled at the position, with the frame of that position drawn; the
    // snapshot says so, and so did the last one published.
    void settledAt(double position)
    {
        // The frame whose interval holds the position.
        const int frame = static_cast<int>(std::floor(position * 25 + 1e-6));
        PlaybackDiagnosticsSnapshot snapshot;
        const bool settled = runMainUntil(
            [&] {
                snapshot = controller->playbackDiagnosticsSnapshot();
                return isSettledPause(snapshot) && snapshot.authoritativePosition == position;
            },
            30);
        ASSERT_TRUE(settled) << snapshot.displayText();
        ASSERT_TRUE(shows(frame)) << "shows " << shownFrame();
        EXPECT_EQ(snapshot.duration, 10);
        EXPECT_EQ(snapshot.requestedSpeed, 0) << "a pause asks for no movement";
        ASSERT_TRUE(snapshot.presentedPosition);
        // An exact seek between two frames shows the later one.
        EXPECT_NEAR(*snapshot.presentedPosition, position, 0.041);
        ASSERT_TRUE(snapshot.displayedRenderSerial);
        EXPECT_LE(*snapshot.displayedRenderSerial, snapshot.latestRenderSerial.value_or(0));
        EXPECT_TRUE(controller->state().isPaused);
        // The settlement was announced as it happened: the last publication
        // already shows it.
        ASSERT_FALSE(published.empty());
        EXPECT_TRUE(isSettledPause(published.back())) << published.back().displayText();
    }

    // Stops the recording, which the offline checker must pass.
    void expectCleanTrace() { test::expectCleanTrace(*trace); }

    std::unique_ptr<TraceCapture> trace;
    std::vector<PlaybackDiagnosticsSnapshot> published;
};

TEST_F(ControllerSettlement, SeeksSettleOnTheirFrames)
{
    std::vector<double> settled;
    controller->setOnPositionOperationSettled([&](double position) { settled.push_back(position); });

    published.clear();
    controller->seek(6, true);
    settledAt(6);
    EXPECT_EQ(settled, std::vector { 6.0 });
    // On the way the seek owned the position.
    bool sawSeek = false;
    for (const auto& snapshot : published) {
        sawSeek = sawSeek || snapshot.positionOwner == "seek";
    }
    EXPECT_TRUE(sawSeek);

    controller->seekBy(-2.5);
    settledAt(3.5);
    expectCleanTrace();
}

TEST_F(ControllerSettlement, FrameStepsSettleOnTheNeighbouringFrames)
{
    controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
    settledAt(2.04);
    controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
    settledAt(2.08);
    controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
    settledAt(2.04);
    EXPECT_FALSE(controller->hasPendingFrameSteps());
    expectCleanTrace();
}

TEST_F(ControllerSettlement, AScrubSettlesWhereItsInputEnded)
{
    controller->setScrubbing(true);
    controller->pauseEngineForScrubbing();
    controller->beginScrubPositionSession();
    for (const double target : { 3.0, 4.5, 7.2 }) {
        controller->replaceScrubPositionTarget(target, false, std::nullopt);
        runMainUntil([] { return false; }, 0.2);
    }
    // At rest on its last target the scrub still runs but owns nothing.
    const bool atRest = runMainUntil(
        [&] {
            const auto snapshot = controller->playbackDiagnosticsSnapshot();
            return controller->positionOperations().hasInteractiveOperation() && snapshot.positionOwner == "stablePaused"
                && !snapshot.activeOperation;
        },
        30);
    EXPECT_TRUE(atRest) << controller->playbackDiagnosticsSnapshot().displayText();
    EXPECT_TRUE(shows(180)) << "shows " << shownFrame();

    controller->finishScrubPositionAsPaused(7.2);
    controller->setScrubbing(false);
    settledAt(7.2);
    EXPECT_FALSE(controller->positionOperations().hasActiveOperation());
    expectCleanTrace();
}

TEST_F(ControllerSettlement, HeldForwardNavigationKeepsThePlayingEngineRunningUntilItTurnsBack)
{
    auto configuration = AppPolicy::builtInConfiguration();
    configuration.playback.keyboardNavigation.pausesForwardSeeksDuringPlayback = false;
    AppPolicy::replaceConfiguration(configuration);
    struct RestorePolicy {
        ~RestorePolicy() { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }
    } restorePolicy;

    controller->setPaused(false);
    ASSERT_TRUE(runMainUntil(
        [&] {
            return controller->internalPlaybackState().as<EngineDrivenPlaybackSession>()
                && controller->observationPublisher().lastObservedEnginePaused() == false;
        },
        30));
    controller->beginKeyboardNavigation(KeyboardNavigationDirection::forward, false);
    const auto* scrub = controller->positionOperations().activeInteractive();
    ASSERT_TRUE(scrub);
    EXPECT_EQ(scrub->session.execution, InteractivePositionExecution::runningForwardSeek);
    runMainUntil([] { return false; }, 0.5);
    EXPECT_EQ(controller->observationPublisher().lastObservedEnginePaused(), false);

    // Backward, a running engine cannot follow: the scrub goes on paused.
    controller->changeKeyboardNavigationDirection(KeyboardNavigationDirection::backward);
    scrub = controller->positionOperations().activeInteractive();
    ASSERT_TRUE(scrub);
    EXPECT_EQ(scrub->session.execution, InteractivePositionExecution::pausedPreview);
    EXPECT_TRUE(runMainUntil([&] { return controller->observationPublisher().lastObservedEnginePaused() == true; }, 30));
    controller->cancelKeyboardNavigation(false);
}

} // namespace
} // namespace orvan
