// Speed and tracking through the controller's members on the real engine:
// the 720p counter clip loaded paused by the controller, rendered on a shown
// main view (llvmpipe under Xvfb). What is shown is read back from the drawn
// pixels, what the engine was told from the writes it received, and the
// recorded trace is judged by the offline checker.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Mode = PlaybackTransportMode;

class ControllerTrackingOnEngine : public ControllerOnRecordingEngine {
protected:
    // A paused load as media replacement commits it, resting on its anchor.
    void loadPausedAt(double position)
    {
        controller->activateVideoRenderer([] {});
        controller->load(TestMedia::counter720p(), position, 1, true, false);
        const int frame = static_cast<int>(std::lround(position * TestMedia::frameRate));
        ASSERT_TRUE(runMainUntil([&] { return shownFrame() == frame; }, 30)) << "shows " << shownFrame();
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
    }

    bool restsOnAnchor() { return controller->internalPlaybackState().as<StablePausedState>() != nullptr; }

    // The frames drawn while tracking runs on its stable mode, each once,
    // for the seconds given, or until enough were seen or the logical clock
    // has passed the position.
    std::vector<int> framesShownWhileTracking(const Mode& mode, double seconds, std::size_t enough = 1000,
        std::optional<double> until = std::nullopt)
    {
        std::vector<int> shown;
        std::optional<std::uint64_t> sampled;
        std::optional<double> deadline;
        const auto clockPassed = [&] {
            const auto logical = controller->appDrivenMovement().currentLogicalPosition();
            return until && logical && *logical >= *until;
        };
        runMainUntil(
            [&] {
                const double now = SystemClock::shared().now();
                if (!deadline && transport().state() == PlaybackTransportState::stable(mode)) {
                    deadline = now + seconds;
                }
                const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
                if (deadline && drawn != sampled && controller->selectedTrackingRate()) {
                    sampled = drawn;
                    const int frame = shownFrame();
                    if (shown.empty() || shown.back() != frame) {
                        shown.push_back(frame);
                    }
                }
                return deadline && (now >= *deadline || shown.size() >= enough || clockPassed());
            },
            seconds + 40);
        EXPECT_TRUE(deadline) << "tracking never ran on its mode";
        return shown;
    }

    // Paused on an anchor whose frame is the one drawn, and the picture
    // stays there.
    void expectSettledPause()
    {
        ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the pause never settled";
        EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::paused()));
        EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
        EXPECT_FALSE(controller->selectedTrackingRate());
        const auto state = controller->state();
        EXPECT_TRUE(state.isPaused);
        EXPECT_FALSE(state.trackingRate);
        EXPECT_EQ(state.direction, PlaybackDirection::forward);
        const auto anchor = controller->internalPlaybackState().currentStablePausedAnchor();
        ASSERT_TRUE(anchor);
        EXPECT_EQ(state.position, anchor->position);
        // The diagnostics say the same: nothing in force, the anchor owns the position.
        const auto snapshot = controller->playbackDiagnosticsSnapshot();
        EXPECT_EQ(snapshot.internalState, DiagnosticsInternalPlaybackState::pausedAnchor());
        EXPECT_EQ(snapshot.positionOwner, "stablePaused");
        EXPECT_FALSE(snapshot.activeOperation);
        EXPECT_FALSE(snapshot.transition);
        EXPECT_EQ(snapshot.authoritativePosition, anchor->position);
        // The anchor is the frame drawn; a pause out of the logical clock
        // rests at its position, inside that frame.
        EXPECT_EQ(anchor->publicationSerial, view.framePresentationTraceSnapshot().drawnPublicationSerial);
        const int paused = shownFrame();
        EXPECT_LT(std::abs(paused - anchor->position * TestMedia::frameRate), 1) << "frame " << paused;
        runMainUntil([] { return false; }, 0.5);
        EXPECT_EQ(shownFrame(), paused);
    }

    static void expectTraceChecksClean(TraceCapture& trace) { expectCleanTrace(trace); }
};

TEST_F(ControllerTrackingOnEngine, ReverseTrackingShowsEarlierFramesAndEndsInASettledPause)
{
    loadPausedAt(6);
    TraceCapture trace;

    controller->setTrackingRate(-2);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::tracking);
    EXPECT_EQ(controller->movementRegime(), PlaybackMovementRegime::goalDirected);
    const auto shown = framesShownWhileTracking(Mode::logicalClock(-2), 1.5);
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_LT(shown[index], shown[index - 1]) << "frame " << index;
    }
    EXPECT_LT(shown.back(), 150);
    EXPECT_EQ(controller->movementRegime(), PlaybackMovementRegime::logicalClock);

    // Where tracking ends is the transport's business, not the caller's.
    EXPECT_EQ(controller->endTracking(9, false), PlaybackPositionAuthority::application);
    EXPECT_LT(controller->state().position, 6);
    expectSettledPause();
    EXPECT_LT(controller->state().position, 6);
    expectTraceChecksClean(trace);
}

TEST_F(ControllerTrackingOnEngine, FastForwardTrackingShowsLaterFramesAndStopsInASettledPause)
{
    loadPausedAt(0.4);
    TraceCapture trace;

    // At 16 times the clip lasts 0.6 s: tracking stops well before its end,
    // however few frames the engine managed to show meanwhile.
    controller->setTrackingRate(16);
    auto shown = framesShownWhileTracking(Mode::logicalClock(16), 0.45, 4, 7.5);
    ASSERT_TRUE(controller->selectedTrackingRate());

    controller->stopTracking(true);
    expectSettledPause();
    EXPECT_GT(controller->state().position, 0.4);
    EXPECT_LT(controller->state().position, 10);
    if (const int paused = shownFrame(); shown.empty() || shown.back() != paused) {
        shown.push_back(paused);
    }
    ASSERT_GE(shown.size(), 2u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_GT(shown[index], shown[index - 1]) << "frame " << index;
    }
    expectTraceChecksClean(trace);
}

// The first frame drawn after a change of tracking, and when it came.
struct NextDraw {
    int frame = -1;
    double after = 0;
};

// The clock waits for the engine to be ready: even at +300 the first frame
// asked for is the one tracking started from, and the first drawn is near
// it (how near depends on how soon the engine's forward slice is drawn).
TEST_F(ControllerTrackingOnEngine, VeryFastTrackingStartsFromTheFrameShown)
{
    controller->activateVideoRenderer([] {});
    controller->load(TestMedia::twoMinutes(), 0, 1, true, false);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 0; }, 30)) << "shows " << shownFrame();
    controller->presentPreparedVideoFrame();
    controller->completePendingLoad();
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";

    TraceCapture trace;
    const auto before = view.framePresentationTraceSnapshot().drawnPublicationSerial;
    controller->setTrackingRate(300);
    int first = -1;
    ASSERT_TRUE(runMainUntil(
        [&] {
            if (view.framePresentationTraceSnapshot().drawnPublicationSerial == before)
                return false;
            first = shownFrame();
            return true;
        },
        30));
    EXPECT_LE(first, TestMedia::frameRate) << "frame " << first;
    controller->stopTracking(true);
    EXPECT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the pause never settled";
    const auto requests = trace.stop({ "navigation.previewTargetAccepted" });
    ASSERT_FALSE(requests.empty());
    ASSERT_TRUE(requests.front().requestedPosition);
    EXPECT_LE(*requests.front().requestedPosition, 0.3);
}

// Turning from +30 to -4: the new direction starts from the frame drawn,
// not from where the clock had run ahead to, so a frame comes at once and
// every later one is earlier. From 3 s: however few frames forward tracking
// drew on a loaded machine, reverse tracking runs well clear of the start,
// where it would end at once.
TEST_F(ControllerTrackingOnEngine, ADirectionChangeDrawsAnEarlierFrameAtOnce)
{
    loadPausedAt(3);
    TraceCapture trace;
    controller->setTrackingRate(30);
    const auto forward = framesShownWhileTracking(Mode::logicalClock(30), 0.15, 1000, 5);
    ASSERT_FALSE(forward.empty());

    const auto before = view.framePresentationTraceSnapshot().drawnPublicationSerial;
    const int turnedAt = shownFrame();
    const double start = SystemClock::shared().now();
    controller->setTrackingRate(-4);
    NextDraw next;
    ASSERT_TRUE(runMainUntil(
        [&] {
            if (view.framePresentationTraceSnapshot().drawnPublicationSerial == before)
                return false;
            next = { shownFrame(), SystemClock::shared().now() - start };
            return true;
        },
        30));
    EXPECT_LE(next.after, 0.3) << "frame " << next.frame;
    EXPECT_LT(next.frame, turnedAt);
    auto backward = framesShownWhileTracking(Mode::logicalClock(-4), 1);
    backward.insert(backward.begin(), turnedAt);
    for (std::size_t index = 1; index < backward.size(); ++index) {
        EXPECT_LT(backward[index], backward[index - 1]) << "frame " << index;
    }
    controller->stopTracking(true);
    expectSettledPause();
    expectTraceChecksClean(trace);
}

TEST_F(ControllerTrackingOnEngine, TrackingThatReachesTheBeginningPausesThere)
{
    loadPausedAt(0.4);
    TraceCapture trace;

    controller->setTrackingRate(-4);
    ASSERT_TRUE(runMainUntil([&] { return !controller->selectedTrackingRate(); }, 30)) << "tracking never ended";

    expectSettledPause();
    EXPECT_EQ(controller->state().position, 0);
    EXPECT_EQ(shownFrame(), 0);
    const auto ended = trace.recorded({ "tracking.ended" });
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].requestedPosition, 0);
    expectTraceChecksClean(trace);
}

TEST_F(ControllerTrackingOnEngine, ASpeedChosenWhilePausedIsWrittenForTheNextPlayAlone)
{
    loadPausedAt(2);
    const auto generation = transport().transportGeneration();
    const auto mark = engineWriteMark();

    controller->setSpeed(1.5);
    controller->setSpeed(250);

    EXPECT_EQ(engineWritesSince(mark), (std::vector<Write> { { "speed", "1.5" }, { "speed", "100.0" } }));
    EXPECT_EQ(transport().transportGeneration(), generation);
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::paused()));
    EXPECT_EQ(controller->state().speed, 100);
    EXPECT_TRUE(restsOnAnchor());
}

} // namespace
} // namespace orvan
