// Play and pause through the controller's transport, on the real engine: the
// 720p counter clip loaded by the controller into its own engine, rendered on
// a shown main view (llvmpipe under Xvfb). What is shown is read back from
// the drawn pixels; what the engine was told, from the writes it received.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "ForwardingMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Write = WriteRecordingEngine::Write;

// Drives play, pause, frame steps and handoffs between playback modes through the controller,
// first on a real engine and then on a client API whose engine creation fails. The engine-backed
// tests load a clip, request a change and pump the main loop until drawn frames, transport state
// or recorded engine writes show the outcome. Waits for a confirmed start or a settled pause also
// hand observations of new frame publications back to the controller, because those are what carry
// the handoff on. The engineless tests call the transport, executor and movement objects directly
// and compare state, positions and trace records.
class ControllerTransport : public ControllerOnRecordingEngine {
protected:
    void SetUp() override
    {
        ControllerOnRecordingEngine::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the lines below would go on to use a controller that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // Installed before any test loads, so that no confirmation is missed. Appending rather
        // than overwriting lets a test notice a start that is confirmed twice.
        controller->onEngineDrivenMovementConfirmed = [this](const EngineDrivenMovementConfirmation& confirmation) {
            confirmations.push_back(confirmation);
        };
        controller->activateVideoRenderer();
    }

    // A load to play, as media replacement makes it: its video configured
    // and its first frame drawn.
    void loadToPlayAt(std::optional<double> position, int firstFrame)
    {
        // Position and frame must agree at 25 frames a second: a load at 6 seconds is expected to
        // show frame 150, and a load without a position frame 0.
        controller->load(TestMedia::counter720p(), position, 1, false, false);
        ASSERT_TRUE(runMainUntil(
            [&] {
                // The load's two flags are asked for along with the picture, so a test does not
                // begin its play while the load's own events are still outstanding.
                const auto& load = controller->mediaLoad();
                return load.fileIsLoaded() && load.videoIsConfigured() && shownFrame() == firstFrame;
            },
            30))
            << "frame " << firstFrame << " never shown";
    }

    // Stands in for the engine reading that each new publication asks the
    // controller's observation for: position, pause and speed, read as the
    // publication is seen.
    void observeNewPublication()
    {
        // Runs inside wait predicates and so many times per frame. The serial is what limits the
        // work to one engine reading for each new publication.
        auto* pipeline = view.framePipeline();
        const auto serial = pipeline->latestFramePublicationSerial();
        if (serial == observedSerial) {
            return;
        }
        // Remembered before the origin is examined, so a publication that is turned away below is
        // not looked at again on the next turn of the loop.
        observedSerial = serial;
        // Only a publication whose origin carries a movement session observation goes on; one
        // without an origin, or with another kind, is left alone.
        const auto origin = pipeline->framePublicationOrigin(serial);
        if (!origin || !origin->get<FramePublicationOrigin::MovementSessionObservation>()) {
            return;
        }
        const auto observation = MPVPlaybackObservation::read(controller->engineHandle(), { .telemetryOnly = true },
            domain, MPVPlaybackObservation::standardReader());
        // The pipeline has to accept the position for this serial and origin first. If it refuses,
        // the publisher hears nothing of the observation.
        if (pipeline->recordObservedPosition(observation.doubleValue("time-pos"), serial, *origin)) {
            controller->observationPublisher().publicationObservationReceived(observation, serial, *origin);
        }
    }

    // Gives false when 30 seconds pass without a confirmation. The list of confirmations is not
    // emptied between calls, so the wait means something only for the first start in a test.
    bool playUntilConfirmed()
    {
        controller->setPaused(false);
        return runMainUntil(
            [&] {
                observeNewPublication();
                return !confirmations.empty();
            },
            30);
    }

    // The frames drawn over a while, each once.
    std::vector<int> framesShownFor(double seconds)
    {
        std::vector<int> shown;
        // Empty rather than zero, so the first publication found drawn counts as new and its frame
        // is sampled.
        std::optional<std::uint64_t> sampled;
        const double until = SystemClock::shared().now() + seconds;
        runMainUntil(
            [&] {
                observeNewPublication();
                const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
                // The framebuffer is read back only when another publication has been drawn, not
                // on each turn of the loop.
                if (drawn != sampled) {
                    sampled = drawn;
                    const int frame = shownFrame();
                    // Only the previous entry is compared. A repeated picture is left out, but one
                    // that falls back, say 10, 11, 10, stays in the list, and the caller's check
                    // for rising numbers can catch it.
                    if (shown.empty() || shown.back() != frame) {
                        shown.push_back(frame);
                    }
                }
                // The predicate ends the wait by its own clock. The timeout is 30 seconds longer,
                // so it comes into play only if the loop itself hangs behind.
                return SystemClock::shared().now() >= until;
            },
            seconds + 30);
        return shown;
    }

    std::vector<EngineDrivenMovementConfirmation> confirmations;
    // Zero stands for nothing observed yet, so a pipeline that still reports serial 0 causes no
    // engine reading.
    std::uint64_t observedSerial = 0;
};

// What the engine is told to play forward at the speed, in its own names.
const std::vector<Write> playWrites { { "play-dir", "forward" }, { "speed", "1.0" }, { "pause", "no" } };

// Follows one play from the request to the picture: a single announcement to the user, a single
// confirmation, a stable forward mode, one round of engine writes and then rising frame numbers.
TEST_F(ControllerTransport, PlayMovesTheDrawnFramesForwardThroughAConfirmedEngineStart)
{
    loadToPlayAt(std::nullopt, 0);
    TraceCapture trace;
    std::vector<UserFacingPlaybackState> announced;
    controller->setOnUserFacingPlaybackStateChange([&](UserFacingPlaybackState state) { announced.push_back(state); });
    // Taken after the load, so the writes that belong to loading do not show up in the comparison
    // with the play writes.
    const auto mark = engineWriteMark();

    ASSERT_TRUE(playUntilConfirmed()) << "the engine start was never confirmed";
    EXPECT_EQ(announced, std::vector { UserFacingPlaybackState::playing });
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
    EXPECT_TRUE(controller->internalPlaybackState().as<EngineDrivenPlaybackSession>());
    EXPECT_EQ(confirmations.size(), 1u);
    EXPECT_GT(confirmations[0].enginePosition, 0);
    EXPECT_EQ(controller->engineDrivenMovement().confirmation(), confirmations[0]);
    // Compared after the confirmation, so it also shows that confirming the start did not write
    // the play settings a second time.
    EXPECT_EQ(engineWritesSince(mark), playWrites);

    // The file loaded to play went on from its first frame, without a seek.
    ASSERT_TRUE(runMainUntil([&] { return !trace.recorded({ "transport.engineStartupSelected" }).empty(); }, 10));
    const auto selected = trace.recorded({ "transport.engineStartupSelected" });
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].payload.at("startsAtLoadedBeginning"), PlaybackTraceValue(true));

    const auto shown = framesShownFor(2);
    // Three different frames give the loop below at least two steps to compare; with a single
    // frame it would pass without checking anything.
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_GT(shown[index], shown[index - 1]) << "frame " << index;
    }
    // Two seconds at 25 frames a second would be about 50 frames. Asking for 15 leaves room for
    // slow software drawing and still fails a picture that hardly moves.
    EXPECT_GE(shown.back() - shown.front(), 15);
}

// Asking again for what is already asked re-applies it to the engine, but
// only once nothing is being handed over any more.
// The engine reports the load's video configuration a second time only
// after playback has started from the loaded beginning: the start goes on
// with the reconfigured pipeline and is still confirmed.
TEST_F(ControllerTransport, AVideoReconfigurationReportedDuringTheStartKeepsItsConfirmation)
{
    // The second configuration has to fall between the start and its confirmation. The test
    // therefore feeds no observation until it has handed over the event itself.
    loadToPlayAt(std::nullopt, 0);
    controller->setPaused(false);
    auto& movement = controller->engineDrivenMovement();
    // Checked without pumping the main loop: the start has to have its anchor by the time
    // setPaused returns, or the event below would arrive before there was a start to disturb.
    ASSERT_TRUE(movement.startup().anchorPosition()) << "the start was not established at once";
    // Kept for the end, where the lineage has to differ: the reconfiguration gives the movement a
    // new one while the start goes on.
    const auto started = movement.pipelineLineageID();
    ASSERT_TRUE(started);

    // Handed straight to the load sequence instead of waiting for the engine, which fixes the
    // moment at which the event is seen.
    controller->mediaLoadSequence().consumeEvents({ { MPVEventSnapshot::VideoReconfigured {} } });
    ASSERT_TRUE(runMainUntil(
        [&] {
            observeNewPublication();
            return !confirmations.empty();
        },
        30))
        << "the engine start was never confirmed";
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
    // Confirmed on the pipeline the engine reconfigured, not the one it started with.
    ASSERT_TRUE(controller->engineDrivenMovement().confirmedProgress());
    EXPECT_EQ(std::optional(controller->engineDrivenMovement().confirmedProgress()->lineageID), movement.pipelineLineageID());
    EXPECT_NE(movement.pipelineLineageID(), started);
}

// The same request is made twice during the handoff and once after it. Only the request on a
// stable transport may reach the engine again.
TEST_F(ControllerTransport, PlayAgainWritesNothingWhileStartingAndReappliesPlayOnceRunning)
{
    loadToPlayAt(std::nullopt, 0);
    const auto mark = engineWriteMark();
    controller->setPaused(false);
    // Makes sure that the second request really meets a start in flight; on a stable transport it
    // would write the play settings again.
    ASSERT_TRUE(transport().state().handoff());
    controller->setPaused(false);
    // One round of writes for two requests: the second one found the handoff in place and added
    // nothing.
    EXPECT_EQ(engineWritesSince(mark), playWrites);

    ASSERT_TRUE(runMainUntil(
        [&] {
            observeNewPublication();
            return !confirmations.empty();
        },
        30));
    // A new mark separates the writes of the third request from those of the start, so the full
    // set of three must appear once more.
    const auto running = engineWriteMark();
    controller->setPaused(false);
    EXPECT_EQ(engineWritesSince(running), playWrites);
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
}

// Looks at the handoff right after the request, before the main loop runs again and the pause can
// settle.
TEST_F(ControllerTransport, PauseHandsEngineDrivenPlayOverToAPauseAtTheEnginesProgress)
{
    loadToPlayAt(std::nullopt, 0);
    ASSERT_TRUE(playUntilConfirmed());
    // Lets the engine move on past its confirmation, so that the anchor is taken from running
    // play.
    framesShownFor(0.5);
    // Read while play is running, because the anchor has to name the pipeline that was producing
    // the frames when the pause came.
    const auto lineage = controller->engineDrivenMovement().pipelineLineageID();
    ASSERT_TRUE(lineage);

    controller->setPaused(true);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    const auto state = transport().state();
    ASSERT_TRUE(state.handoff());
    const auto& handoff = *state.handoff();
    EXPECT_EQ(handoff.source(), PlaybackTransportMode::primaryClock(1));
    EXPECT_EQ(handoff.destination(), PlaybackTransportMode::paused());
    const auto& anchor = handoff.anchor();
    // The position comes from the engine's own progress, which is why it may not lie before the
    // confirmed start and has to carry the serial of a publication.
    EXPECT_EQ(anchor.origin, PlaybackTransportAnchor::Origin::engineProgress);
    EXPECT_EQ(anchor.pipelineLineageID, lineage);
    EXPECT_GE(anchor.position, confirmations[0].enginePosition);
    EXPECT_TRUE(anchor.publicationSerial);
    // The controller's position moves to the anchor with the request itself and does not wait for
    // the handoff to finish.
    EXPECT_EQ(controller->authoritativePosition(), anchor.position);
}

// A pause after a second of play lands on the frame on screen: the anchor
// is the engine's time of the drawn frame, the settled pause is traced, and
// the trace as a whole passes the offline check (no rollback of the playhead).
TEST_F(ControllerTransport, APauseAfterPlaySettlesOnTheFrameOnScreen)
{
    loadToPlayAt(std::nullopt, 0);
    TraceCapture trace;
    // Registered after the load and collected in a list, so the comparison below fails both for a
    // missing anchor and for a second one.
    std::vector<double> established;
    controller->setOnStableAnchorEstablished([&](double position) { established.push_back(position); });
    ASSERT_TRUE(playUntilConfirmed()) << "the engine start was never confirmed";
    framesShownFor(1);

    controller->setPaused(true);
    const auto& stablePause = controller->stablePauseTransition();
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The pause needs observations as well: the wait goes on reading the engine for new
            // publications until an anchor is reported as established.
            observeNewPublication();
            return !established.empty();
        },
        30))
        << "the pause never settled";
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::paused()));
    const auto anchor = stablePause.settledAnchor();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(established, std::vector { anchor->position });
    EXPECT_EQ(controller->authoritativePosition(), anchor->position);

    // The anchored frame is the one on screen, and the engine stands at its time.
    EXPECT_EQ(view.framePresentationTraceSnapshot().drawnPublicationSerial, anchor->publicationSerial);
    const int shown = shownFrame();
    // One second is about 25 frames; asking for 20 allows for a slow start of the drawing.
    EXPECT_GE(shown, 20) << "a second of play";
    // Ties the picture to the time at 25 frames a second: if frame 30 is on screen, the anchor has
    // to be 1.2 seconds.
    EXPECT_NEAR(anchor->position, shown / 25.0, 1e-6) << "frame " << shown;
    // Starts at a value that no anchor here can have, so a read that left it untouched would not
    // pass for a match.
    double enginePosition = -1;
    ASSERT_GE(engine.getPropertyDouble(controller->engineHandle(), "time-pos", &enginePosition), 0);
    EXPECT_NEAR(enginePosition, anchor->position, 1e-6);

    // Stopping the capture comes before the offline check further down, which reads the same trace
    // from its file and needs it complete.
    const auto settled = trace.stop({ "playhead.pauseSettled" });
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].position, anchor->position);
    EXPECT_EQ(settled[0].publicationSerial, anchor->publicationSerial);
    EXPECT_EQ(settled[0].payload.at("pauseSource"), PlaybackTraceValue("engineProgress"));
    EXPECT_EQ(settled[0].payload.at("anchorGeneration"), PlaybackTraceValue(anchor->generation));

    std::ostringstream report;
    std::ostringstream errors;
    const std::vector<std::string> arguments { trace.file().string() };
    // The check takes the file as its command line argument; both of its output streams are put in
    // the failure message, since the exit code alone would not name the rule that was broken.
    EXPECT_EQ(PlaybackTraceCheckCommand::run(arguments, report, errors), PlaybackTraceCheckCommand::exitClean)
        << report.str() << errors.str();
}

// Synchronizing re-applies the mode to the engine: a pause always, a moving
// mode only where no handoff owns the engine, and then after the pause that
// was still settling has been given up.
TEST_F(ControllerTransport, SynchronizingWritesAMovingModeOnlyOnAStableTransport)
{
    // Calls the executor directly, so the transport's own state stays as it is and only the effect
    // on the engine and on the settling pause is seen.
    loadToPlayAt(std::nullopt, 0);
    auto& stablePause = controller->stablePauseTransition();
    const std::vector<Write> pause { { "pause", "yes" } };
    // The rate differs from the 1.0 of an ordinary play, so these writes cannot be confused with
    // those of setPaused.
    const std::vector<Write> play { { "play-dir", "forward" }, { "speed", "1.5" }, { "pause", "no" } };

    // Stable and paused, with a pause still settling.
    stablePause.beginAnchorSettlement(controller->mediaSession().id(),
        StablePlaybackAnchorSettlementReason::ordinaryPause, 0);
    auto mark = engineWriteMark();
    controller->transportExecutor().transportSynchronize(PlaybackTransportMode::primaryClock(1.5));
    EXPECT_EQ(engineWritesSince(mark), play);
    EXPECT_FALSE(stablePause.pendingAnchor()) << "the settling pause was not given up";
    // Marked again so that the pause is compared alone, without the three writes of the moving
    // mode before it.
    mark = engineWriteMark();
    controller->transportExecutor().transportSynchronize(PlaybackTransportMode::paused());
    EXPECT_EQ(engineWritesSince(mark), pause);

    // While a start is handed over.
    controller->setPaused(false);
    // From here on a handoff owns the engine, the condition that turns the same moving request
    // into no write at all.
    ASSERT_TRUE(transport().state().handoff());
    mark = engineWriteMark();
    controller->transportExecutor().transportSynchronize(PlaybackTransportMode::primaryClock(1.5));
    EXPECT_EQ(engineWritesSince(mark), std::vector<Write> {});
    controller->transportExecutor().transportSynchronize(PlaybackTransportMode::paused());
    // Still counted from the mark before the moving request. As that one wrote nothing, the pause
    // has to be the only entry.
    EXPECT_EQ(engineWritesSince(mark), pause);
}

// The pause comes before any observation is fed, so the start cannot have been confirmed. Its
// token and its hold on the picture both have to go.
TEST_F(ControllerTransport, APauseBeforeTheStartIsConfirmedUndoesTheStart)
{
    loadToPlayAt(std::nullopt, 0);
    controller->setPaused(false);
    // The token identifies this start in the places checked below: the startup, the owner of the
    // hold on the view and the handoff that replaces it.
    const auto start = transport().state().handoff()->token();
    // The picture on screen stays until the start is proven.
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::engineDrivenTransition(start));
    ASSERT_EQ(controller->engineDrivenMovement().startup().activeToken(), start);

    controller->setPaused(true);
    EXPECT_FALSE(controller->engineDrivenMovement().startup().activeToken());
    EXPECT_NE(view.framePresentationHoldOwner(), FramePresentationHoldOwner::engineDrivenTransition(start));
    const auto state = transport().state();
    ASSERT_TRUE(state.handoff());
    EXPECT_NE(state.handoff()->token(), start);
    // Unlike a pause after confirmed play, whose source is the running clock, this one goes from
    // paused to paused, because the start never became the transport's mode.
    EXPECT_EQ(state.handoff()->source(), PlaybackTransportMode::paused());
    EXPECT_EQ(state.handoff()->destination(), PlaybackTransportMode::paused());
}

TEST_F(ControllerTransport, AReverseDestinationThroughTheTransportBecomesReadyAndTakesThePicture)
{
    // Starts at 6 seconds so that there are earlier frames for the reverse movement to show.
    loadToPlayAt(6, 150);
    // Goes to the transport itself, since setPaused has no way to ask for a backward rate. The
    // logical clock mode hands the picture to the app-driven movement and not to the engine.
    transport().request(PlaybackTransportMode::logicalClock(-1),
        { .position = 6, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
    ASSERT_TRUE(transport().state().handoff());
    ASSERT_TRUE(runMainUntil([&] { return transport().state().isStable(); }, 30)) << "never ready";
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::logicalClock(-1)));
    EXPECT_TRUE(controller->appDrivenMovement().isReady());
    EXPECT_TRUE(controller->transportExecutor().transportAppDestinationIsActive());

    // The picture is the movement's now.
    const auto session = controller->appDrivenMovement().sessionToken();
    ASSERT_TRUE(session);
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::logicalClock(*session));
}

// Calls the settlement callback by hand with chosen serials, so the order of position and drawing
// is fixed and does not depend on decoding.
TEST_F(ControllerTransport, AFrameStepsAnchorSettlesOnlyOnceItsFrameIsDrawn)
{
    loadToPlayAt(std::nullopt, 0);
    // The serial on screen now. The test uses it as the drawn frame and the next number as one
    // that has not been drawn.
    const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
    ASSERT_TRUE(drawn);
    auto& stablePause = controller->stablePauseTransition();
    auto& neighbours = controller->neighbouringFrameProvider();

    // The load's own settlement is not the step's.
    neighbours.onAuthoritativePositionSettled(0, *drawn);
    EXPECT_FALSE(stablePause.settledAnchor());

    // Begins the settlement a frame step would wait on. It has no proposed position, so the
    // position has to come from the callback.
    const auto pending = stablePause.beginAnchorSettlement(controller->mediaSession().id(),
        StablePlaybackAnchorSettlementReason::frameNavigation, std::nullopt);
    // One frame at 25 frames a second is 0.04 seconds. The controller takes over the position at
    // once, but the anchor waits because this serial is not on screen.
    neighbours.onAuthoritativePositionSettled(0.04, *drawn + 1);
    EXPECT_FALSE(stablePause.settledAnchor());
    EXPECT_EQ(controller->authoritativePosition(), 0.04);

    // The same position with the drawn serial settles the step, and the anchor carries the
    // generation that was handed out when the settlement began.
    neighbours.onAuthoritativePositionSettled(0.04, *drawn);
    EXPECT_EQ(stablePause.settledAnchor(),
        (StablePlaybackAnchor { controller->mediaSession().id(), pending.generation, 0.04, *drawn }));
}

// A paused load on the real engine, for plays that meet a frame step.
class ControllerPlayAfterSteps : public ControllerOnShownView {
protected:
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
};

// A play while a single-frame step waits for its frame is only shown to the
// user; the engine plays once the step has settled into a pause.
TEST_F(ControllerPlayAfterSteps, APlayDuringAFrameStepWaitsUntilTheStepsDrain)
{
    // The clip is loaded paused at 2 seconds, which is frame 50. The step is expected to be
    // drained before the play moves the picture.
    controller->activateVideoRenderer([] {});
    controller->load(TestMedia::counter720p(), 2, 1, true, false);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 50; }, 30)) << "shows " << shownFrame();
    // The test presents the prepared frame and completes the load itself, then waits for the
    // stable pause, so that the step starts from a finished load.
    controller->presentPreparedVideoFrame();
    controller->completePendingLoad();
    ASSERT_TRUE(runMainUntil([&] { return controller->internalPlaybackState().as<StablePausedState>() != nullptr; }, 30));
    std::vector<UserFacingPlaybackState> announced;
    controller->setOnUserFacingPlaybackStateChange([&](UserFacingPlaybackState state) { announced.push_back(state); });
    auto& transport = controller->mediaSession().transport();

    controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
    // The play below has to come while the step still waits for its frame; a step that was already
    // finished would let it through at once.
    ASSERT_TRUE(runMainUntil([&] { return controller->frameStepping().isWaitingForFrame(); }, 30));
    // An unchanged generation shows that the play did not reach the transport as a request, though
    // the user is already told that playback runs.
    const auto generation = transport.transportGeneration();
    controller->setPaused(false);
    EXPECT_EQ(announced, std::vector { UserFacingPlaybackState::playing });
    EXPECT_EQ(transport.transportGeneration(), generation);
    EXPECT_EQ(transport.state(), PlaybackTransportState::stable(PlaybackTransportMode::paused()));

    ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps(); }, 30));
    // A single step leads from frame 50 to 51. Passing frame 60 is possible only if the engine
    // plays after the step.
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() > 60; }, 30)) << "shows " << shownFrame();
    // Accepts a start still being handed over as well as a stable one, because this test does not
    // wait for the confirmation.
    EXPECT_EQ(transport.stableOrTargetMode(), PlaybackTransportMode::primaryClock(1));
    // The postponed start must not announce playing a second time.
    EXPECT_EQ(announced, std::vector { UserFacingPlaybackState::playing });
}

// Without an engine: the parts of a request that need none.
class ControllerTransportWithoutEngine : public ::testing::Test {
protected:
    ControllerTransportWithoutEngine()
    {
        // Set before the controller is created, so that its attempt to create an engine already
        // fails.
        api.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    }

    // The controller is given both the API and the view. Declared after them, it is released
    // first, while they still exist.
    FakeMPVClientAPI api;
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

TEST_F(ControllerTransportWithoutEngine, AContinuationLeaseGoesOnlyToAForwardStartOnItsOwnPipeline)
{
    auto& movement = controller->engineDrivenMovement();
    // Gives the movement a pipeline lineage, which the lease below has to match.
    movement.beginFreshPipeline("no");
    const EngineDrivenContinuationLease own { controller->mediaSession().id(), *movement.pipelineLineageID(), "no",
        PlaybackDirection::forward, 1 };
    // Rate and configuration belong to the start that asks, the lease to the pause that offered
    // it. The sign of the rate is the direction, and an empty configuration means that the
    // decoding is not known.
    struct Case {
        const char* name;
        EngineDrivenContinuationLease lease;
        double rate;
        std::optional<std::string> configuration;
        bool consumed;
    };
    // Changes one property of a copy of the matching lease, so that each refusal has a single
    // cause.
    auto with = [&](auto change) {
        auto lease = own;
        change(lease);
        return lease;
    };
    const Case cases[] = {
        { "its own", own, 1, "no", true },
        // The engine's output buffered at the paused rate would carry the
        // picture ahead when the pipeline plays on at another one.
        { "another rate", with([](auto& lease) { lease.rate = 2; }), 1, "no", false },
        { "backward", own, -1, "no", false },
        { "still", own, 0, "no", false },
        { "unknown decoding", own, 1, std::nullopt, false },
        { "other decoding", own, 1, "vaapi", false },
        { "a backward lease", with([](auto& lease) { lease.direction = PlaybackDirection::backward; }), 1, "no", false },
        { "another pipeline", with([](auto& lease) { lease.pipelineLineageID += 1; }), 1, "no", false },
        { "another media", with([](auto& lease) { lease.mediaSessionID = MediaSessionID(Uuid::random()); }), 1, "no", false },
    };
    auto& stablePause = controller->stablePauseTransition();
    for (const auto& entry : cases) {
        // Retained anew for each case, since the accepted lease is used up and a refused one is
        // still there from the case before.
        stablePause.retainContinuation(entry.lease);
        EXPECT_EQ(controller->transportExecutor().engineStartupConsumeContinuation(entry.rate, entry.configuration), entry.consumed)
            << entry.name;
        // A refusal leaves the lease in place; only the start that may use it takes it away.
        EXPECT_EQ(stablePause.continuation().has_value(), !entry.consumed) << entry.name;
    }
}

// Only the automatic start of a file loaded to play, from its first frame
// while the load's own settlement still waits there, goes on without a seek.
TEST_F(ControllerTransportWithoutEngine, OnlyAStartRightAfterALoadToPlayStartsAtTheLoadedBeginning)
{
    using Reason = StablePlaybackAnchorSettlementReason;
    // The defaults describe the start that qualifies, apart from the expected result. Each further
    // case changes one condition and keeps the expectation of false.
    struct Case {
        const char* name;
        bool loadedPaused = false;
        bool fileLoaded = true;
        bool recoveringDecoder = false;
        Reason settlement = Reason::mediaLoad;
        std::optional<double> proposed = 0.0;
        double anchor = 0;
        bool startsAtLoadedBeginning = false;
    };
    const Case cases[] {
        { .name = "loaded to play", .startsAtLoadedBeginning = true },
        { .name = "loaded paused", .loadedPaused = true },
        { .name = "file not loaded yet", .fileLoaded = false },
        { .name = "reloaded for a lost decoder", .recoveringDecoder = true },
        { .name = "after a seek to the beginning", .settlement = Reason::positionOperation },
        { .name = "a load settling elsewhere", .proposed = 2.0 },
        { .name = "a load settling nowhere in particular", .proposed = std::nullopt },
        { .name = "from another position", .anchor = 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A view and a controller of its own for each case, so that no load, settlement or handoff
        // carries over.
        MPVRenderView caseView;
        const auto playback = LibMPVPlaybackController::create(caseView, nullptr, nullptr, {}, { .api = &api });
        auto& load = playback->mediaLoad();
        load.begin(TestMedia::counter720p(), c.loadedPaused, 0, c.recoveringDecoder);
        if (c.fileLoaded) {
            ASSERT_TRUE(load.acceptedFileLoaded(TestMedia::counter720p()));
        }
        auto& transport = playback->mediaSession().transport();
        // Begun before the request, because the start has to find the load's settlement still
        // pending when it chooses how to begin.
        playback->stablePauseTransition().beginAnchorSettlement(transport.mediaSessionID(), c.settlement, c.proposed);

        TraceCapture trace;
        transport.request(PlaybackTransportMode::primaryClock(1), { .position = c.anchor }, false);
        const auto selected = trace.stop({ "transport.engineStartupSelected" });
        // The choice is recorded even though no engine exists, which is what lets this test run
        // without one.
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected[0].payload.at("startsAtLoadedBeginning"), PlaybackTraceValue(c.startsAtLoadedBeginning));
    }
}

// Releasing a handoff's picture shows the newest frame only when a pause
// that takes over from the engine's own progress has superseded it.
TEST_F(ControllerTransportWithoutEngine, ACancelledHandoffShowsTheLatestFrameOnlyForAPauseAtTheEnginesProgress)
{
    using Origin = PlaybackTransportAnchor::Origin;
    struct Case {
        const char* name;
        std::optional<PlaybackTransportMode> replacement; // none: cancelled once the transport is stable
        Origin origin;
        bool showLatest;
    };
    const Case cases[] {
        { "superseded by a pause at the engine's progress", PlaybackTransportMode::paused(), Origin::engineProgress,
            true },
        { "superseded by a pause at the logical position", PlaybackTransportMode::paused(), Origin::logicalPosition,
            false },
        { "superseded by engine-driven play", PlaybackTransportMode::primaryClock(1), Origin::engineProgress, false },
        { "cancelled on a stable transport", std::nullopt, Origin::engineProgress, false },
    };
    auto& transport = controller->mediaSession().transport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a handoff of its own, and its token names the hold that has to be
        // released.
        transport.request(PlaybackTransportMode::logicalClock(2), { .position = 5 }, false);
        const auto cancelled = transport.state().handoff()->token();
        const auto owner = FramePresentationHoldOwner::engineDrivenTransition(cancelled);
        // The hold is placed by hand, so there is something for the cancellation to release
        // whatever the request itself has done to the view.
        view.holdFramePresentation(owner);

        TraceCapture trace;
        if (c.replacement) {
            // Superseding is enough: the new request cancels the effects of the handoff it
            // replaces, and the new mode and origin decide how the picture is released.
            transport.request(*c.replacement, { .position = 5, .origin = c.origin }, false);
        } else {
            // First makes the transport stable, so no replacement is in flight, and then cancels
            // the old token directly.
            transport.settlePositionInterruption(PlaybackTransportMode::logicalClock(2));
            controller->transportExecutor().transportCancelEffects(cancelled);
        }
        const auto released = trace.stop({ "render.presentationReleased" });
        EXPECT_NE(view.framePresentationHoldOwner(), owner);
        ASSERT_FALSE(released.empty());
        // The first record is the release of the cancelled handoff; later ones may belong to
        // whatever replaced it.
        EXPECT_EQ(released[0].payload.at("showLatest"), PlaybackTraceValue(c.showLatest));

        // Stable and unheld again for the next case.
        view.releaseFramePresentation(std::nullopt, false);
        transport.settlePositionInterruption(PlaybackTransportMode::paused());
    }
}

// A seek owns the engine: a start confirmed meanwhile changes nothing, and
// the handoff stays in flight for the seek's settlement to decide.
TEST_F(ControllerTransportWithoutEngine, AStartConfirmedWhileASeekOwnsTheEngineChangesNothing)
{
    // The second round is the counterpart: the same confirmation without a seek has to take
    // effect, so the first round cannot pass merely because the confirmation was unusable.
    for (const bool seeking : { true, false }) {
        SCOPED_TRACE(seeking ? "while seeking" : "without a seek");
        MPVRenderView caseView;
        const auto playback = LibMPVPlaybackController::create(caseView, nullptr, nullptr, {}, { .api = &api });
        std::vector<EngineDrivenMovementConfirmation> reported;
        playback->onEngineDrivenMovementConfirmed
            = [&](const EngineDrivenMovementConfirmation& confirmation) { reported.push_back(confirmation); };
        auto& transport = playback->mediaSession().transport();
        transport.request(PlaybackTransportMode::primaryClock(1), { .position = 2 }, false);
        const auto before = transport.state();
        ASSERT_TRUE(before.handoff());
        const auto token = before.handoff()->token();
        // Moves the handoff to the point where only evidence from its destination is missing, so
        // that the confirmation is what decides it.
        transport.awaitingDestinationEvidence(token);
        playback->engineDrivenMovement().beginFreshPipeline("no");
        if (seeking) {
            // The seek takes the transport over from the start in flight.
            playback->positionOperations().seek(4, true);
            ASSERT_TRUE(playback->positionOperations().hasActiveOperation());
        }
        // Read after the seek has begun, so the position the seek itself sets is not taken for an
        // effect of the confirmation.
        const auto position = playback->authoritativePosition();
        // Carries the token of the start in flight and an engine position of 2.04, just past the
        // requested 2, so a confirmation that is taken up can be told by its position.
        const EngineDrivenMovementConfirmation confirmation { token, PlaybackDirection::forward, 1, 2.04, 10, 8, 7 };
        playback->transportExecutor().engineStartupConfirmed(confirmation);

        if (seeking) {
            EXPECT_TRUE(reported.empty());
            EXPECT_FALSE(playback->engineDrivenMovement().confirmation());
            // The seek has already put the transport in a stable pause, and the late confirmation
            // must not turn that into play.
            EXPECT_EQ(transport.state(), PlaybackTransportState::stable(PlaybackTransportMode::paused()));
            EXPECT_EQ(playback->authoritativePosition(), position);
        } else {
            EXPECT_EQ(reported, std::vector { confirmation });
            EXPECT_EQ(playback->engineDrivenMovement().confirmation(), confirmation);
            EXPECT_EQ(transport.state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
            EXPECT_EQ(playback->authoritativePosition(), 2.04);
        }
    }
}

TEST_F(ControllerTransportWithoutEngine, DuringARecoveryReloadARequestIsOnlyRecorded)
{
    // The last argument marks the load as a reload for a lost decoder, the state in which requests
    // are held back from the transport.
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, true);
    ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    const auto generation = controller->mediaSession().transport().transportGeneration();

    controller->setPaused(false);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_FALSE(controller->state().isPaused);
    EXPECT_EQ(controller->mediaSession().transport().state(),
        PlaybackTransportState::stable(PlaybackTransportMode::paused()));
    // The generation is compared besides the state, because a request that was made and undone
    // again would leave the state looking the same.
    EXPECT_EQ(controller->mediaSession().transport().transportGeneration(), generation);

    // A pause replaces the recorded wish to play, again without a transport request.
    controller->setPaused(true);
    EXPECT_TRUE(controller->state().isPaused);
    EXPECT_EQ(controller->mediaSession().transport().transportGeneration(), generation);
}

} // namespace
} // namespace orvan
