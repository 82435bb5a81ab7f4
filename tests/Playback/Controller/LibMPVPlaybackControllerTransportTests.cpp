// Play and pause through the controller's transport, on the real engine: the
// 720p counter clip loaded by the controller into its own engine, rendered on
// a shown main view (llvmpipe under Xvfb). What is shown is read back from
// the drawn pixels; what the engine was told, from the writes it received.
#include "Platform/Uuid.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/MPVFramePipeline.hpp"
#include "Rendering/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Write = WriteRecordingEngine::Write;

class ControllerTransport : public ControllerOnRecordingEngine {
protected:
    void SetUp() override
    {
        ControllerOnRecordingEngine::SetUp();
        // A fatal failure in the base set-up only returns from that function. Without this check
        // the lines below would go on to use a controller that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        controller->onEngineDrivenMovementConfirmed = [this](const EngineDrivenMovementConfirmation& confirmation) {
            confirmations.push_back(confirmation);
        };
        controller->activateVideoRenderer();
    }

    // A load to play, as media replacement makes it: its video configured
    // and its first frame drawn.
    void loadToPlayAt(std::optional<double> position, int firstFrame)
    {
        // The position and the expected frame belong together: the clip counts 25 frames a second,
        // so a load at 6 seconds must show frame 150, and one without a position shows frame 0.
        // The frame is read from the drawn picture, so the wait ends only once it is really on
        // screen.
        controller->load(TestMedia::counter720p(), position, 1, false, false);
        ASSERT_TRUE(runMainUntil(
            [&] {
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
        // Called on every pass of a wait, so a publication already handled has to return early;
        // otherwise one frame would be observed many times.
        auto* pipeline = view.framePipeline();
        const auto serial = pipeline->latestFramePublicationSerial();
        if (serial == observedSerial) {
            return;
        }
        // Noted before the origin is looked at, so a publication that asks for no observation is
        // not examined again on the next pass.
        observedSerial = serial;
        const auto origin = pipeline->framePublicationOrigin(serial);
        if (!origin || !origin->get<FramePublicationOrigin::MovementSessionObservation>()) {
            return;
        }
        const auto observation = MPVPlaybackObservation::read(controller->engineHandle(), { .telemetryOnly = true },
            domain, MPVPlaybackObservation::standardReader());
        // The pipeline is asked first, with the serial and origin the reading belongs to. Only a
        // position it accepts is passed on, so the controller never sees an observation the
        // pipeline turned down.
        if (pipeline->recordObservedPosition(observation.doubleValue("time-pos"), serial, *origin)) {
            controller->publicationObservationReceived(observation, serial, *origin);
        }
    }

    bool playUntilConfirmed()
    {
        controller->setPaused(false);
        // Observations have to be supplied while waiting, since the confirmation is reached from
        // them. The list of confirmations is not emptied here: a second call in the same test
        // would be satisfied by the first start.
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
        std::optional<std::uint64_t> sampled;
        const double until = SystemClock::shared().now() + seconds;
        runMainUntil(
            [&] {
                observeNewPublication();
                // The picture is read back only when another publication has been drawn, not on
                // each pass of the loop.
                const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
                if (drawn != sampled) {
                    sampled = drawn;
                    const int frame = shownFrame();
                    // Compared with the last entry alone. Repeated drawings of one frame collapse
                    // into one entry, but a frame that came back after another would be listed
                    // again and break the rising order a test looks for.
                    if (shown.empty() || shown.back() != frame) {
                        shown.push_back(frame);
                    }
                }
                // The clock ends the sampling. The wait's own limit is 30 seconds longer, so that
                // it does not cut the sampling short.
                return SystemClock::shared().now() >= until;
            },
            seconds + 30);
        return shown;
    }

    std::vector<EngineDrivenMovementConfirmation> confirmations;
    std::uint64_t observedSerial = 0;
};

// What the engine is told to play forward at the speed, in its own names.
const std::vector<Write> playWrites { { "play-dir", "forward" }, { "speed", "1.0" }, { "pause", "no" } };

TEST_F(ControllerTransport, PlayMovesTheDrawnFramesForwardThroughAConfirmedEngineStart)
{
    loadToPlayAt(std::nullopt, 0);
    TraceCapture trace;
    std::vector<UserFacingPlaybackState> announced;
    controller->onUserFacingPlaybackStateChange = [&](UserFacingPlaybackState state) { announced.push_back(state); };
    // Taken after the load, so the writes that loading caused stay out of the comparison below.
    const auto mark = engineWriteMark();

    ASSERT_TRUE(playUntilConfirmed()) << "the engine start was never confirmed";
    EXPECT_EQ(announced, std::vector { UserFacingPlaybackState::playing });
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
    EXPECT_TRUE(controller->internalPlaybackState().as<EngineDrivenPlaybackSession>());
    EXPECT_EQ(confirmations.size(), 1u);
    // A start counts as confirmed once the engine has moved past the beginning, not when it was
    // merely told to play.
    EXPECT_GT(confirmations[0].enginePosition, 0);
    EXPECT_EQ(controller->engineDrivenMovementConfirmation(), confirmations[0]);
    // The comparison is exact, order included: direction and speed are set before the pause is
    // lifted, so nothing plays with old settings.
    EXPECT_EQ(engineWritesSince(mark), playWrites);

    // The file loaded to play went on from its first frame, without a seek.
    ASSERT_TRUE(runMainUntil([&] { return !trace.recorded({ "transport.engineStartupSelected" }).empty(); }, 10));
    const auto selected = trace.recorded({ "transport.engineStartupSelected" });
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].payload.at("startsAtLoadedBeginning"), PlaybackTraceValue(true));

    const auto shown = framesShownFor(2);
    // The loop below compares neighbours and would pass on an empty or single-entry list without
    // having checked anything.
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_GT(shown[index], shown[index - 1]) << "frame " << index;
    }
    // At 25 frames a second, two seconds would cover about 50 frames. Asking for 15 proves steady
    // movement and leaves room for slow software rendering.
    EXPECT_GE(shown.back() - shown.front(), 15);
}

// Asking again for what is already asked re-applies it to the engine, but
// only once nothing is being handed over any more.
TEST_F(ControllerTransport, PlayAgainWritesNothingWhileStartingAndReappliesPlayOnceRunning)
{
    loadToPlayAt(std::nullopt, 0);
    const auto mark = engineWriteMark();
    controller->setPaused(false);
    ASSERT_TRUE(transport().state().handoff());
    controller->setPaused(false);
    // Still one set of writes after two requests: the second came while the handoff was pending
    // and added none.
    EXPECT_EQ(engineWritesSince(mark), playWrites);

    // Waits without the fixture's play helper, because that one would send another play request
    // and spoil the count of writes.
    ASSERT_TRUE(runMainUntil(
        [&] {
            observeNewPublication();
            return !confirmations.empty();
        },
        30));
    const auto running = engineWriteMark();
    controller->setPaused(false);
    EXPECT_EQ(engineWritesSince(running), playWrites);
    // Playing again leaves the transport stable in the same mode; only the engine's settings are
    // written anew, with no new handoff.
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1)));
}

TEST_F(ControllerTransport, PauseHandsEngineDrivenPlayOverToAPauseAtTheEnginesProgress)
{
    loadToPlayAt(std::nullopt, 0);
    ASSERT_TRUE(playUntilConfirmed());
    // Lets the engine run on past the confirmed position, so the pause has real progress to anchor
    // to.
    framesShownFor(0.5);
    // Read before the pause, to be compared with the lineage the pause's anchor names. Equal
    // values show that the anchor was taken from the pipeline that was playing.
    const auto lineage = controller->engineDrivenMovement().pipelineLineageID();
    ASSERT_TRUE(lineage);

    controller->setPaused(true);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    // The local copy keeps the state alive for the references into its handoff and anchor that are
    // taken below.
    const auto state = transport().state();
    ASSERT_TRUE(state.handoff());
    const auto& handoff = *state.handoff();
    EXPECT_EQ(handoff.source(), PlaybackTransportMode::primaryClock(1));
    EXPECT_EQ(handoff.destination(), PlaybackTransportMode::paused());
    const auto& anchor = handoff.anchor();
    EXPECT_EQ(anchor.origin, PlaybackTransportAnchor::Origin::engineProgress);
    EXPECT_EQ(anchor.pipelineLineageID, lineage);
    EXPECT_GE(anchor.position, confirmations[0].enginePosition);
    EXPECT_TRUE(anchor.publicationSerial);
    // The anchor's position is authoritative as soon as the pause is requested, while the handoff
    // is still under way.
    EXPECT_EQ(controller->authoritativePosition(), anchor.position);
}

TEST_F(ControllerTransport, APauseBeforeTheStartIsConfirmedUndoesTheStart)
{
    loadToPlayAt(std::nullopt, 0);
    controller->setPaused(false);
    const auto start = transport().state().handoff()->token();
    // The picture on screen stays until the start is proven.
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::engineDrivenTransition(start));
    ASSERT_EQ(controller->engineDrivenMovement().startup().activeToken(), start);

    controller->setPaused(true);
    // The withdrawal happens inside the call: without a turn of the main loop the start has no
    // active token any more, and its hold on the picture is gone.
    EXPECT_FALSE(controller->engineDrivenMovement().startup().activeToken());
    EXPECT_NE(view.framePresentationHoldOwner(), FramePresentationHoldOwner::engineDrivenTransition(start));
    const auto state = transport().state();
    ASSERT_TRUE(state.handoff());
    // The pause gets a handoff of its own, under a new token, so anything still arriving for the
    // abandoned start can be told apart from it.
    EXPECT_NE(state.handoff()->token(), start);
    // Play was never reached, so the source is the pause from before the start. The handoff leads
    // from paused to paused.
    EXPECT_EQ(state.handoff()->source(), PlaybackTransportMode::paused());
    EXPECT_EQ(state.handoff()->destination(), PlaybackTransportMode::paused());
}

TEST_F(ControllerTransport, AReverseDestinationThroughTheTransportBecomesReadyAndTakesThePicture)
{
    loadToPlayAt(6, 150);
    // Goes to the transport directly instead of through the controller's play and pause. The
    // negative rate asks for reverse at normal speed, from the position whose frame is already on
    // screen.
    transport().request(PlaybackTransportMode::logicalClock(-1),
        { .position = 6, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
    ASSERT_TRUE(transport().state().handoff());
    // The transport becomes stable only after the main loop has run the preparation; until then
    // the handoff stays open.
    ASSERT_TRUE(runMainUntil([&] { return transport().state().isStable(); }, 30)) << "never ready";
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(PlaybackTransportMode::logicalClock(-1)));
    EXPECT_TRUE(controller->appDrivenMovement().isReady());
    EXPECT_TRUE(controller->transportAppDestinationIsActive());

    // The picture is the movement's now.
    const auto session = controller->appDrivenMovement().sessionToken();
    ASSERT_TRUE(session);
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::logicalClock(*session));
}

TEST_F(ControllerTransport, AFrameStepsAnchorSettlesOnlyOnceItsFrameIsDrawn)
{
    loadToPlayAt(std::nullopt, 0);
    const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
    ASSERT_TRUE(drawn);
    auto& stablePause = controller->stablePauseTransition();
    auto& neighbours = controller->neighbouringFrameProvider();

    // The load's own settlement is not the step's.
    neighbours.onAuthoritativePositionSettled(0, *drawn);
    EXPECT_FALSE(stablePause.settledAnchor());

    const auto pending = stablePause.beginAnchorSettlement(controller->mediaSession().id(),
        StablePlaybackAnchorSettlementReason::frameNavigation, std::nullopt);
    // The serial is one past the drawn one, so this frame is not on screen yet. Its position, 0.04
    // for one frame at 25 a second, is authoritative at once, but the anchor has to wait.
    neighbours.onAuthoritativePositionSettled(0.04, *drawn + 1);
    EXPECT_FALSE(stablePause.settledAnchor());
    EXPECT_EQ(controller->authoritativePosition(), 0.04);

    // The same position, now with a serial that has been drawn. This completes the settlement
    // begun above, and the anchor carries its generation.
    neighbours.onAuthoritativePositionSettled(0.04, *drawn);
    EXPECT_EQ(stablePause.settledAnchor(),
        (StablePlaybackAnchor { controller->mediaSession().id(), pending.generation, 0.04, *drawn }));
}

// Without an engine: the parts of a request that need none.
class ControllerTransportWithoutEngine : public ::testing::Test {
protected:
    ControllerTransportWithoutEngine()
    {
        // Comes before the creation below, which is the call that tries to make the engine.
        api.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    }

    // Outlives the controller that is given its address, because members are destroyed in reverse
    // order.
    FakeMPVClientAPI api;
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

TEST_F(ControllerTransportWithoutEngine, AContinuationLeaseGoesOnlyToAForwardStartOnItsOwnPipeline)
{
    auto& movement = controller->engineDrivenMovement();
    // A lineage id exists only after a pipeline has begun, and the lease below is built from it.
    // The text is the decoding configuration that a request's own must equal.
    movement.beginFreshPipeline("no");
    const EngineDrivenContinuationLease own { controller->mediaSession().id(), *movement.pipelineLineageID(), "no",
        PlaybackDirection::forward, 1 };
    struct Case {
        const char* name;
        EngineDrivenContinuationLease lease;
        double rate;
        std::optional<std::string> configuration;
        bool consumed;
    };
    // Copies the matching lease and changes one thing, so a refused row can be traced to that
    // single difference.
    auto with = [&](auto change) {
        auto lease = own;
        change(lease);
        return lease;
    };
    const Case cases[] = {
        { "its own", own, 1, "no", true },
        // The lease's own rate is not compared: the pause keeps the pipeline
        // for any forward rate.
        { "another rate", with([](auto& lease) { lease.rate = 2; }), 1, "no", true },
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
        // Retained anew for each row, since an accepted row uses the lease up and a refused one
        // leaves it behind.
        stablePause.retainContinuation(entry.lease);
        EXPECT_EQ(controller->engineStartupConsumeContinuation(entry.rate, entry.configuration), entry.consumed)
            << entry.name;
        // A refusal must not cost the lease: it stays kept for a later request that does fit,
        // while an accepted one is gone and cannot be used twice.
        EXPECT_EQ(stablePause.continuation().has_value(), !entry.consumed) << entry.name;
    }
}

TEST_F(ControllerTransportWithoutEngine, DuringARecoveryReloadARequestIsOnlyRecorded)
{
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, true);
    // Makes sure the load above really counts as a recovery reload; otherwise the checks below
    // would be testing an ordinary request.
    ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    const auto generation = controller->mediaSession().transport().transportGeneration();

    controller->setPaused(false);
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_FALSE(controller->state().isPaused);
    // The wish to play shows in the user-facing state, but the transport remains stably paused.
    // The unchanged generation proves that no handoff was started and undone in between.
    EXPECT_EQ(controller->mediaSession().transport().state(),
        PlaybackTransportState::stable(PlaybackTransportMode::paused()));
    EXPECT_EQ(controller->mediaSession().transport().transportGeneration(), generation);

    // The opposite request is recorded in the same way and simply replaces the first, again
    // without touching the transport.
    controller->setPaused(true);
    EXPECT_TRUE(controller->state().isPaused);
    EXPECT_EQ(controller->mediaSession().transport().transportGeneration(), generation);
}

} // namespace
} // namespace orvan
