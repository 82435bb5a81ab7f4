// Speed, tracking and stable anchor waits through the controller's members,
// without an engine: what is asked of the transport, what is published and
// traced, and when a wait answers, on an injected clock.
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "FakeMPVClientAPI.hpp"
#include "ManualScheduler.hpp"
#include "NonNumberValues.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

namespace {

using namespace orvan::test;
using Mode = PlaybackTransportMode;
using Reason = StablePlaybackAnchorSettlementReason;

using test::infinity;
using test::nan;

// Drives a controller whose engine cannot be created, so the tests check what it asks of its
// transport, what its state publishes and what it traces. A test rests the controller on a stable
// pause anchor, calls a member, and reads the transport, where a request first appears as a
// handoff and becomes stable once the test completes it. Waits take their time limit from the
// manual scheduler and answer through the main loop, so a test advances the one and then runs the
// other. Table tests that need a clean start call restart(), which reuses the view, the fake API
// and the scheduler.
class ControllerSpeedAndTracking : public ::testing::Test {
protected:
    ControllerSpeedAndTracking()
    {
        // Must come before restart(), which creates the first controller with this API.
        api.setCreationFails(true);
        restart();
    }

    // A new controller for a case of its own.
    void restart()
    {
        // The old controller is shut down before its successor is created on the same view. The
        // first call, from the constructor, has none to end.
        if (controller) {
            controller->shutdown();
        }
        controller
            = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api, .scheduler = &scheduler });
    }

    // This and the two accessors below refer into the current controller, so a reference taken
    // from them must not be kept across restart().
    PlaybackTransportSession& transport() { return controller->mediaSession().transport(); }
    StablePauseTransition& stablePause() { return controller->stablePauseTransition(); }
    const MediaSessionID& media() { return controller->mediaSession().id(); }

    // A video of that duration (as its load would have set it), paused on
    // an anchor at the position.
    void pausedAt(double position, double duration = 10)
    {
        // The load is skipped and its results are written directly. The duration matters to the
        // tests: it bounds tracking and rebasing, and 0 stands for unknown.
        auto& state = controller->core().editState();
        state.url = "/media/clip.mp4";
        state.mediaKind = MediaKind::video;
        state.duration = duration;
        establishAnchor(position);
    }
    void establishAnchor(double position)
    {
        // Settling takes two steps: the pending settlement returned here, tied to the current
        // media, is what the next call turns into an anchor. A further call replaces the anchor
        // with one at the new position.
        const auto pending = stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, position);
        stablePause().establishAnchor(pending, position, 1, std::nullopt, std::nullopt);
    }

    // Through the controller's own tracking into a stable mode.
    void trackingSettledAt(double rate)
    {
        controller->setTrackingRate(rate);
        // The handoff is read unchecked, so the rate must be one that really starts tracking, such
        // as -4 from position 5.
        const auto token = transport().state().handoff()->token();
        // Evidence is awaited first and the destination completed second, under the same token. A
        // failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(transport().awaitingDestinationEvidence(token));
        ASSERT_TRUE(transport().completeDestination(token));
    }

    // Runs what was posted to the main loop.
    static void runPosted() { QCoreApplication::processEvents(); }

    ManualScheduler scheduler;
    FakeMPVClientAPI api;
    MPVRenderView view;
    // Declared last and so released first: the controller works with the scheduler, API and view
    // above by pointer or reference.
    std::shared_ptr<LibMPVPlaybackController> controller;
};

// MARK: - Tracking

TEST_F(ControllerSpeedAndTracking, TrackingNeverStartsAgainstTheEndItMovesToward)
{
    struct Case {
        const char* name;
        double position;
        double duration;
        double rate;
        bool starts;
    };
    // Only the end in the direction of movement counts, and there is no margin around it: at 0.04
    // backward tracking still starts. With a duration of 0 no end is known, so position 10 does
    // not stop forward tracking.
    const Case cases[] {
        { "backward from the beginning", 0, 10, -2, false },
        { "backward just after the beginning", 0.04, 10, -2, true },
        { "forward from the end", 10, 10, 4, false },
        { "forward just before the end", 9.96, 10, 4, true },
        { "forward while the duration is unknown", 10, 0, 4, true },
        { "backward from the end", 10, 10, -16, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        pausedAt(c.position, c.duration);
        const auto generation = transport().transportGeneration();
        std::vector<UserFacingPlaybackState> announced;
        // Installed after the pause is set up, so the list holds just what the tracking call
        // announces.
        controller->setOnUserFacingPlaybackStateChange([&](UserFacingPlaybackState state) { announced.push_back(state); });

        controller->setTrackingRate(c.rate);
        // The callback refers to this round's list, so it is removed before the list goes out of
        // scope and the next round shuts the controller down.
        controller->setOnUserFacingPlaybackStateChange(nullptr);

        if (c.starts) {
            // One announcement, made while the handoff is still open; the rate and the unpaused
            // state are published without waiting for the transport to settle.
            EXPECT_EQ(announced, std::vector { UserFacingPlaybackState::tracking });
            EXPECT_EQ(controller->selectedTrackingRate(), c.rate);
            EXPECT_EQ(controller->state().trackingRate, c.rate);
            EXPECT_FALSE(controller->state().isPaused);
            continue;
        }
        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
        EXPECT_FALSE(controller->selectedTrackingRate());
        EXPECT_FALSE(controller->state().trackingRate);
        EXPECT_TRUE(controller->state().isPaused);
        EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::paused()));
        // An unchanged generation shows that the transport was not asked at all, and not merely
        // that it came back to a pause.
        EXPECT_EQ(transport().transportGeneration(), generation);
    }
}

TEST_F(ControllerSpeedAndTracking, ARateTheEnginePlaysRunsOnItsClockAndEveryOtherOnTheLogicalClock)
{
    struct Case {
        double rate;
        Mode mode;
        PlaybackDirection direction;
    };
    // Forward rates of 2 and 8 run on the engine's clock and 16 on the logical one. Backward
    // movement takes the logical clock even at a rate of 1.
    const Case cases[] {
        { 2, Mode::primaryClock(2), PlaybackDirection::forward },
        { 8, Mode::primaryClock(8), PlaybackDirection::forward },
        { 16, Mode::logicalClock(16), PlaybackDirection::forward },
        { -1, Mode::logicalClock(-1), PlaybackDirection::backward },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        restart();
        pausedAt(5);
        // Started after the pause is set up, so the setup leaves nothing in the trace.
        TraceCapture trace;

        controller->setTrackingRate(c.rate);

        const auto state = transport().state();
        // The handoff is left uncompleted: its source, destination and anchor show what was
        // requested.
        ASSERT_TRUE(state.handoff());
        EXPECT_EQ(state.handoff()->source(), Mode::paused());
        EXPECT_EQ(state.handoff()->destination(), c.mode);
        EXPECT_EQ(state.handoff()->anchor().position, 5);
        EXPECT_EQ(controller->state().direction, c.direction);
        const auto requested = trace.stop({ "tracking.rateRequested" });
        ASSERT_EQ(requested.size(), 1u);
        EXPECT_EQ(requested[0].position, 5);
        EXPECT_EQ(requested[0].payload, (PlaybackTracePayload { { "rate", c.rate } }));
    }
}

TEST_F(ControllerSpeedAndTracking, ARateOfZeroLeavesTrackingIntoAPauseWhereTheTransportStands)
{
    pausedAt(5);
    trackingSettledAt(-4);
    // Makes sure that tracking has really settled; otherwise the zero rate below would end
    // nothing.
    ASSERT_EQ(controller->movementRegime(), PlaybackMovementRegime::logicalClock);
    TraceCapture trace;

    // Zero is a request to stop, not a speed: it takes the path that ends tracking, with
    // resumePlayback false in the trace.
    controller->setTrackingRate(0);

    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_FALSE(controller->selectedTrackingRate());
    // Holds whether the pause is already stable or still the target of a handoff.
    EXPECT_EQ(transport().stableOrTargetMode(), Mode::paused());
    const auto state = controller->state();
    EXPECT_TRUE(state.isPaused);
    EXPECT_FALSE(state.trackingRate);
    // Tracking ran backward; leaving it turns the published direction forward again.
    EXPECT_EQ(state.direction, PlaybackDirection::forward);
    const auto ended = trace.stop({ "tracking.ended" });
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].payload, (PlaybackTracePayload { { "resumePlayback", false } }));
}

TEST_F(ControllerSpeedAndTracking, EndingTrackingIgnoresItsPositionAndLandsWhereTheTransportStands)
{
    pausedAt(5);
    trackingSettledAt(-4);
    // Read before tracking ends, because ending it moves the transport on to another mode.
    const double standing = controller->navigationPosition();

    // The passed 1.25 is far from where tracking began at 5, so using it would show in the
    // published position. The true asks for playback to resume, which runs at the preferred speed
    // and not at the tracking rate.
    EXPECT_EQ(controller->endTracking(1.25, true), PlaybackPositionAuthority::application);

    EXPECT_EQ(controller->state().position, standing);
    EXPECT_NE(controller->state().position, 1.25);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_EQ(transport().stableOrTargetMode(), Mode::primaryClock(controller->preferredSpeed()));
    EXPECT_FALSE(controller->state().isPaused);
    EXPECT_FALSE(controller->state().trackingRate);
}

TEST_F(ControllerSpeedAndTracking, ARebaseWhileTrackingStaysWithinTheMedia)
{
    pausedAt(5);
    trackingSettledAt(-4);
    struct Case {
        double position;
        double rebased;
    };
    // With a duration of 10, -3 is raised to 0 and 14 lowered to 10, while 6.5 lies inside and is
    // kept.
    for (const auto& c : { Case { -3, 0 }, Case { 14, 10 }, Case { 6.5, 6.5 } }) {
        SCOPED_TRACE(c.position);
        controller->rebaseTracking(c.position);
        EXPECT_EQ(controller->state().position, c.rebased);
    }
    // Rebasing moves the position and leaves the rate alone, even after a position that had to be
    // limited.
    EXPECT_EQ(controller->selectedTrackingRate(), -4);
}

// MARK: - Speed

TEST_F(ControllerSpeedAndTracking, ASpeedIsKeptWithinTheEnginesRangeAndNoSpeedIsRefused)
{
    pausedAt(5);
    struct Case {
        double speed;
        double kept;
    };
    // The order matters, since one controller runs through the whole table. 0 and -2 are refused,
    // so the 1.5 of the first row stays, while 250 and 0.001 are positive and are limited to 100
    // and 0.01.
    const Case cases[] {
        { 1.5, 1.5 },
        { 0, 1.5 },
        { -2, 1.5 },
        { 250, 100 },
        { 0.001, 0.01 },
        { 100, 100 },
        { 0.01, 0.01 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        controller->setSpeed(c.speed);
        EXPECT_EQ(controller->preferredSpeed(), c.kept);
        EXPECT_EQ(controller->state().speed, c.kept);
    }
    // While paused, a speed is remembered and published without asking anything of the transport.
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::paused()));
}

TEST_F(ControllerSpeedAndTracking, TrackingKeepsThePreferredSpeedForLater)
{
    pausedAt(5);
    controller->setTrackingRate(16);
    controller->setSpeed(2);
    // The 2 set during tracking is not taken over: the preferred speed stays at 1 and the tracking
    // rate at 16.
    EXPECT_EQ(controller->preferredSpeed(), 1);
    EXPECT_EQ(transport().stableOrTargetMode(), Mode::logicalClock(16));
}

TEST_F(ControllerSpeedAndTracking, OnlyARateThatChangesTheRequestedOneIsTraced)
{
    pausedAt(5);
    controller->setPaused(false);
    // Completed by hand so that the speed changes below meet settled playback on the engine's
    // clock, not a handoff on its way.
    const auto token = transport().state().handoff()->token();
    ASSERT_TRUE(transport().awaitingDestinationEvidence(token));
    ASSERT_TRUE(transport().completeDestination(token));
    TraceCapture trace;

    // A difference of 1e-10 counts as the same rate and leaves no trace, so the single record
    // below belongs to 1.5.
    controller->setSpeed(1 + 1e-10);
    controller->setSpeed(1.5);

    const auto changes = trace.stop({ "transport.rateChanged" });
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].category, PlaybackTraceCategory::intent);
    const auto& payload = changes[0].payload;
    // Compared with a tolerance, because the old rate may be exactly 1 or the 1 + 1e-10 of the
    // call before.
    EXPECT_NEAR(payload.at("oldRate").asDouble().value_or(0), 1, 1e-9);
    EXPECT_EQ(payload.at("newRate"), PlaybackTraceValue(1.5));
    EXPECT_EQ(payload.at("transportMode"), PlaybackTraceValue("primaryClock"));
    // Without an engine there is no position to report, and the trace says so with a null instead
    // of a number.
    EXPECT_EQ(payload.at("enginePositionAtRequest"), PlaybackTraceValue::null());
    EXPECT_EQ(payload.at("transportGeneration"), PlaybackTraceValue(transport().transportGeneration().rawValue()));
    // During engine-driven playback the speed is the transport's new rate.
    EXPECT_EQ(transport().stableOrTargetMode(), Mode::primaryClock(1.5));
}

// MARK: - Numbers that are no numbers

TEST_F(ControllerSpeedAndTracking, ARateOrPositionThatIsNotANumberChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(LibMPVPlaybackController&)> call;
    };
    // In the last row the position 5 is valid, so the infinite rate alone must be enough to refuse
    // the call.
    const Case cases[] {
        { "setSpeed(nan)", [](auto& c) { c.setSpeed(nan); } },
        { "setSpeed(inf)", [](auto& c) { c.setSpeed(infinity); } },
        { "setSpeed(-inf)", [](auto& c) { c.setSpeed(-infinity); } },
        { "setTrackingRate(nan)", [](auto& c) { c.setTrackingRate(nan); } },
        { "setTrackingRate(inf)", [](auto& c) { c.setTrackingRate(infinity); } },
        { "setTrackingRate(-inf)", [](auto& c) { c.setTrackingRate(-infinity); } },
        { "seek(nan)", [](auto& c) { c.seek(nan, true); } },
        { "seek(inf)", [](auto& c) { c.seek(infinity, false); } },
        { "seekBy(-inf)", [](auto& c) { c.seekBy(-infinity); } },
        { "rebaseTracking(nan)", [](auto& c) { c.rebaseTracking(nan); } },
        { "rebaseTracking(-inf)", [](auto& c) { c.rebaseTracking(-infinity); } },
        { "resumePlayingFromPreparedPosition(nan)", [](auto& c) { c.resumePlayingFromPreparedPosition(nan); } },
        { "resumeTrackingFromPreparedPosition(nan, 2)", [](auto& c) { c.resumeTrackingFromPreparedPosition(nan, 2); } },
        { "resumeTrackingFromPreparedPosition(5, inf)",
            [](auto& c) { c.resumeTrackingFromPreparedPosition(5, infinity); } },
    };
    // One controller serves the whole table: as no call may change anything, the next one starts
    // from the same pause.
    pausedAt(5);
    const auto generation = transport().transportGeneration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole state is compared, so a change in a field not named below would be noticed
        // too.
        const auto before = controller->state();
        c.call(*controller);
        EXPECT_EQ(controller->state(), before);
        EXPECT_EQ(controller->preferredSpeed(), 1);
        EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
        EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::paused()));
        EXPECT_EQ(transport().transportGeneration(), generation);
        // A refused seek must not leave an operation open that later calls would find active.
        EXPECT_FALSE(controller->positionOperations().hasActiveOperation());
        // The pause keeps its settled anchor; a call that began to move and then gave up could
        // have lost it.
        EXPECT_TRUE(stablePause().settledAnchor());
    }
}

TEST_F(ControllerSpeedAndTracking, APreparedResumeAtRateZeroPausesAtItsPosition)
{
    pausedAt(5);
    trackingSettledAt(-4);

    // Here the given position counts, unlike setTrackingRate(0), which pauses where the transport
    // stands. The result is a handoff to a pause anchored at 3.
    controller->resumeTrackingFromPreparedPosition(3, 0);

    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_FALSE(controller->selectedTrackingRate());
    const auto state = transport().state();
    ASSERT_TRUE(state.handoff());
    EXPECT_EQ(state.handoff()->destination(), Mode::paused());
    EXPECT_EQ(state.handoff()->anchor().position, 3);
    // The position is published at once, although the handoff has not been completed.
    EXPECT_EQ(controller->state().position, 3);
    EXPECT_TRUE(controller->state().isPaused);
}

// MARK: - Stable anchor waits

TEST_F(ControllerSpeedAndTracking, AWaitAnswersAtOnceOnlyForARestingPauseNearItsTarget)
{
    struct Case {
        const char* name;
        double anchor;
        std::optional<double> target;
        bool atOnce;
    };
    // The tolerance lies between 0.35 and 0.4 and works on both sides: 9.65 is 0.35 below the
    // target and still answers, while 10.4 is too far above it. Without a target the anchor at 3
    // will do.
    const Case cases[] {
        { "within the tolerance", 10.3, 10.0, true },
        { "at the target", 10.0, 10.0, true },
        { "below the target", 9.65, 10.0, true },
        { "beyond the tolerance", 10.4, 10.0, false },
        { "any anchor", 3.0, std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller is kept and gets a new anchor for each case, so an anchor of the case
        // before does not decide the answer.
        pausedAt(c.anchor);
        std::vector<bool> answers;
        bool onMainThread = false;
        // The thread is noted inside the callback, where the answer arrives.
        Continuation<bool> completion([&](bool established) {
            onMainThread = MainThread::isCurrent();
            answers.push_back(established);
        });
        if (c.target) {
            controller->waitForStablePlaybackAnchor(*c.target, completion);
        } else {
            controller->waitForStablePlaybackAnchor(completion);
        }
        // Even a wait that is already fulfilled answers through the main loop, so the caller can
        // finish its own work before the callback runs.
        EXPECT_TRUE(answers.empty()) << "answered inside the call";

        runPosted();
        if (c.atOnce) {
            EXPECT_EQ(answers, std::vector { true });
            EXPECT_TRUE(onMainThread);
        } else {
            EXPECT_TRUE(answers.empty());
            // A new anchor near the target ends it.
            establishAnchor(10.1);
            runPosted();
            EXPECT_EQ(answers, std::vector { true });
        }
    }
}

TEST_F(ControllerSpeedAndTracking, AWaitThatRunsOutAnswersFalseAndTracesItsLimit)
{
    // Resting at 4, well away from the target 10, so the wait has to stay open.
    pausedAt(4);
    TraceCapture trace;
    std::vector<bool> answers;
    controller->waitForStablePlaybackAnchor(10.0, Continuation<bool>([&](bool value) { answers.push_back(value); }));
    // An anchor of another media session is no answer.
    stablePause().waitCoordinator().establish({ MediaSessionID(Uuid::random()), 99, 10.0, 1 });
    // Nor is one far from the target.
    establishAnchor(10.5);

    // The limit is 5 seconds: at 4.99 the wait is still open, and 0.02 more takes the clock to
    // 5.01 and past it.
    scheduler.advance(4.99);
    runPosted();
    EXPECT_TRUE(answers.empty());
    scheduler.advance(0.02);
    // Advancing the scheduler is not the end of it: the answer is delivered when the main loop
    // runs.
    runPosted();
    EXPECT_EQ(answers, std::vector { false });

    const auto timedOut = trace.stop({ "anchor.waitTimedOut" });
    ASSERT_EQ(timedOut.size(), 1u);
    EXPECT_EQ(timedOut[0].category, PlaybackTraceCategory::presentation);
    EXPECT_EQ(timedOut[0].requestedPosition, 10.0);
    // The record names the limit itself, 5.0, and not the 5.01 that have passed on the clock.
    EXPECT_EQ(timedOut[0].payload, (PlaybackTracePayload { { "timeout", 5.0 } }));
}

TEST_F(ControllerSpeedAndTracking, AWaitEndedOtherwiseAnswersFalseAndTracesNothing)
{
    TraceCapture trace;
    // No anchor is set up in this test, so none of the waits can be answered with true. The
    // answers gather in one list, in the order they arrive.
    std::vector<bool> answers;
    const auto record = Continuation<bool>([&](bool value) { answers.push_back(value); });

    // Without a target a timeout is not traced.
    controller->waitForStablePlaybackAnchor(Continuation<bool>([&](bool value) { answers.push_back(value); }));
    // The full 5 seconds, enough for the wait to run out.
    scheduler.advance(5);
    runPosted();
    // An unload cancels the waits.
    controller->waitForStablePlaybackAnchor(2.0, Continuation<bool>([&](bool value) { answers.push_back(value); }));
    // Ends the open wait without the clock moving, so this false does not come from a timeout.
    controller->unload();
    runPosted();
    // So does the caller's token, also one cancelled before the call.
    CancellationSource source;
    // The token travels with the wait, so cancelling its source ends this wait from outside the
    // controller.
    controller->waitForStablePlaybackAnchor(2.0, Continuation<bool>([&](bool value) { answers.push_back(value); }),
        source.token());
    source.cancel();
    // The token is already cancelled here; the wait still owes its caller an answer.
    controller->waitForStablePlaybackAnchor(2.0, record, source.token());
    // The two answers are those of the timeout and the unload. The two cancelled waits answer when
    // the main loop runs, like the others.
    EXPECT_EQ(answers.size(), 2u) << "answered inside the call";
    runPosted();

    // One false for each of the four waits: run out, unloaded, cancelled while open and cancelled
    // beforehand.
    EXPECT_EQ(answers, (std::vector { false, false, false, false }));
    EXPECT_TRUE(trace.stop({ "anchor.waitTimedOut" }).empty());
}

} // namespace
} // namespace orvan
