// The pause executor as the stable pause's host: the anchors it publishes, the
// corrections it lets begin and who owns the playback while a pause
// settles. Without an engine where only the playback's own state matters;
// on the real engine where the anchor is compared with a drawn frame.
#include "Platform/Log.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Mode = PlaybackTransportMode;
using Reason = StablePlaybackAnchorSettlementReason;

// Drives the stable pause's settlements by hand and checks what comes of them in the reported
// positions, the controller's own state and the trace. A settlement goes in two steps: beginning
// it yields a pending anchor with a generation, and establishing takes that pending anchor and
// turns it into the settled one. The fixture's helpers either bring the transport from a playing
// mode into a pause, which begins a settlement on the way, or run both steps at once. Trace
// captures are opened before the call under test, because a record counts only while one is
// running. The last test repeats the comparison with the screen against a frame really drawn.
class ControllerStablePause : public ControllerWithoutEngine {
protected:
    ControllerStablePause()
    {
        controller->setOnStableAnchorEstablished([this](double position) { reported.push_back(position); });
    }

    // The executor seen through its host interface, so that a test can ask for a correction the
    // way the transition does.
    StablePauseTransitionHost& host() { return controller->pauseExecutor(); }

    // Out of the mode into a pause, whose paused destination begins on the
    // stable pause as the transport's host begins it.
    TransportOperationToken pauseOutOf(const Mode& mode)
    {
        // The playing mode is settled first, so that the request for the pause has a mode to leave
        // and opens a handoff. The token of that handoff later identifies the pause being settled.
        settleOn(mode);
        // The controller, as the transport's host, hands over into the pause.
        transport().request(Mode::paused(), { .position = 6.5 }, false);
        return transport().state().handoff()->token();
    }
    // Runs a whole settlement in one call and returns a copy of the settled anchor, whose
    // generation the trace records are compared with. Without a pause token the anchor is not tied
    // to any pause.
    StablePlaybackAnchor establish(Reason reason, double position, std::optional<std::uint64_t> serial,
        const std::optional<TransportOperationToken>& pauseToken = std::nullopt)
    {
        const auto pending = stablePause().beginAnchorSettlement(media(), reason, position);
        // The serial names the drawn frame the anchor belongs to, and none means there is no frame
        // to compare. The 7 is the lineage that the controller reports for its authoritative
        // position afterwards.
        stablePause().establishAnchor(pending, position, serial, 7, pauseToken);
        return *stablePause().settledAnchor();
    }

    std::vector<double> reported;
};

// The cases differ only in reason, token and protection; position 3.5, serial 41 and lineage 7
// stay the same. A settled pause is traced only when a token names the current media, and the
// reason then decides the pause source.
TEST_F(ControllerStablePause, AnEstablishedAnchorIsCommittedReportedAndTracedAsThePauseItSettled)
{
    const TransportOperationToken thisMedia(media(), TransportGeneration(4));
    // Both tokens carry transport generation 4, so the media session alone tells them apart.
    const TransportOperationToken otherMedia(MediaSessionID(Uuid::random()), TransportGeneration(4));
    struct Case {
        const char* name;
        Reason reason;
        std::optional<TransportOperationToken> pauseToken;
        const char* pauseSource; // none: not traced as a settled pause
        bool protectedPause = false;
    };
    const Case cases[] {
        { "an ordinary pause", Reason::ordinaryPause, thisMedia, "engineProgress" },
        { "an ordinary pause kept from rolling back", Reason::ordinaryPause, thisMedia, "engineProgress", true },
        { "a logical pause", Reason::logicalPause, thisMedia, "logicalPosition" },
        { "a pause named by another media", Reason::ordinaryPause, otherMedia, nullptr },
        { "a media load", Reason::mediaLoad, std::nullopt, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        TraceCapture trace;
        const auto pending = stablePause().beginAnchorSettlement(media(), c.reason, 3.5);
        // The protection has to name the pending generation, so it can be set only between
        // beginning and establishing. Its sample belongs to generation 3, the play before the
        // pause of generation 4.
        if (c.protectedPause) {
            const TransportOperationToken playing(media(), TransportGeneration(3));
            stablePause().setForwardProtection(ForwardPauseProtection({ thisMedia, pending.generation },
                PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(playing, 1), 3.625 }));
        }
        stablePause().establishAnchor(pending, 3.5, 41, 7, c.pauseToken);
        // All cases share one stable pause, so the protection is lifted before the next case runs.
        stablePause().setForwardProtection(std::nullopt);
        const auto settled = trace.stop({ "playhead.pauseSettled" });
        const auto established = trace.recorded({ "anchor.stableEstablished" });

        EXPECT_EQ(reported, std::vector<double> { 3.5 });
        EXPECT_EQ(controller->authoritativePosition(), 3.5);
        EXPECT_EQ(controller->core().authoritativePositionLineageID(), 7u);

        ASSERT_EQ(established.size(), 1u);
        EXPECT_EQ(established[0].generationID, pending.generation);
        EXPECT_EQ(established[0].publicationSerial, 41u);
        // Payloads are compared whole: a key too many fails the test just as a missing one does.
        const PlaybackTracePayload establishedPayload {
            { "reason", rawValue(c.reason) },
            { "mediaSessionID", media().rawValue().toString() },
            { "requiresVideoFrame", false },
        };
        EXPECT_EQ(established[0].payload, establishedPayload);

        // Leaves before the checks below, which index a record that these cases must not produce.
        if (!c.pauseSource) {
            EXPECT_TRUE(settled.empty());
            continue;
        }
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_EQ(settled[0].category, PlaybackTraceCategory::playhead);
        // This is the transport generation from the pause token. The anchor's own generation is in
        // the payload here, whereas the established record carries it as its generation.
        EXPECT_EQ(settled[0].generationID, 4u);
        EXPECT_EQ(settled[0].position, 3.5);
        EXPECT_EQ(settled[0].publicationSerial, 41u);
        PlaybackTracePayload payload {
            { "mediaSessionID", media().rawValue().toString() },
            { "anchorGeneration", pending.generation },
            { "pauseSource", c.pauseSource },
        };
        // The sample at 3.625 lies 0.125 s ahead of the anchor at 3.5, yet no correction is
        // required: the target is an explicit null and the final position stays 3.5.
        if (c.protectedPause) {
            payload.emplace("D", 3.625);
            payload.emplace("correctionRequired", false);
            payload.emplace("initialE", 3.5);
            payload.emplace("correctiveTarget", PlaybackTraceValue::null());
            payload.emplace("finalSettledPosition", 3.5);
        }
        EXPECT_EQ(settled[0].payload, payload);
    }
}

TEST_F(ControllerStablePause, AnAnchorIsComparedWithTheScreenOnlyWhilePausing)
{
    // Both outcomes of the comparison are watched, so an empty result means that no comparison was
    // traced at all.
    const std::vector<std::string> checks { "invariant.stablePausedAnchorMismatch", "anchor.positionSkewObserved" };
    {
        TraceCapture trace;
        establish(Reason::positionOperation, 2, std::nullopt); // no frame to compare
        EXPECT_TRUE(trace.stop(checks).empty());
    }
    {
        // Nothing drawn yet: the anchor's frame is not what is on screen.
        TraceCapture trace;
        const auto anchor = establish(Reason::positionOperation, 2, 41);
        const auto records = trace.stop(checks);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "invariant.stablePausedAnchorMismatch");
        EXPECT_EQ(records[0].generationID, anchor.generation);
        const PlaybackTracePayload expected {
            { "visiblePublicationSerial", PlaybackTraceValue::null() },
            { "visiblePosition", PlaybackTraceValue::null() },
            { "difference", PlaybackTraceValue::null() },
        };
        EXPECT_EQ(records[0].payload, expected);
    }
    {
        // The same position and serial as in the block before, which gave a mismatch. Only the
        // playing mode differs, and it alone keeps the comparison from being traced.
        settleOn(Mode::primaryClock(1));
        TraceCapture trace;
        establish(Reason::positionOperation, 2, 41);
        EXPECT_TRUE(trace.stop(checks).empty());
    }
}

// A correction is tied to a transport token and an anchor generation together, and counts only
// while the transport still heads for that pause. The test breaks the generation first and the
// heading last.
TEST_F(ControllerStablePause, ACorrectionBeginsOnlyForThePauseStillBeingSettled)
{
    TraceCapture trace;
    // The capture is already running here because the settlement begins inside this call.
    const auto token = pauseOutOf(Mode::primaryClock(2));
    const auto began = trace.stop({ "anchor.settlementBegan" });
    const auto identity = stablePause().settlementIdentity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->transport, token);
    ASSERT_EQ(began.size(), 1u);
    EXPECT_EQ(began[0].generationID, identity->anchorGeneration);
    EXPECT_EQ(began[0].requestedPosition, 6.5);
    EXPECT_EQ(began[0].payload.at("reason"), PlaybackTraceValue("ordinaryPause"));

    // The token is the right one and only the generation is one too low, so a refusal must come
    // from the generation.
    const PauseOperationIdentity earlier { token, identity->anchorGeneration - 1 };
    EXPECT_TRUE(controller->pauseExecutor().pauseCorrectionIsCurrent(*identity));
    EXPECT_FALSE(controller->pauseExecutor().pauseCorrectionIsCurrent(earlier));

    // Only a correction still wanted gives up the paused pipeline.
    auto& movement = controller->engineDrivenMovement();
    // Sets up a pipeline and a retained lease for the correction to give up. The outdated
    // correction is tried first and must leave both; after the current one nothing would be left
    // to show that.
    movement.beginFreshPipeline("no");
    const auto lease = movement.continuationLease(media(), PlaybackDirection::forward, 2);
    stablePause().retainContinuation(lease);
    host().beginCorrection(earlier, 7, std::nullopt);
    EXPECT_TRUE(movement.pipelineLineageID());
    EXPECT_EQ(stablePause().continuation(), lease);
    host().beginCorrection(*identity, 7, std::nullopt);
    EXPECT_FALSE(movement.pipelineLineageID());
    EXPECT_FALSE(stablePause().continuation());

    // Playing again, the handoff no longer heads for the pause.
    transport().request(Mode::primaryClock(2), { .position = 6.5 }, false);
    // The identity has not changed since it was current; the new request alone makes it outdated.
    EXPECT_FALSE(controller->pauseExecutor().pauseCorrectionIsCurrent(*identity));
}

TEST_F(ControllerStablePause, ASettlingPauseOwnsThePlaybackUntilItsAnchorExists)
{
    std::vector<std::string> logged;
    Log::setSinkForTesting([&](std::string_view line) { logged.emplace_back(line); });
    // The pointer leads into the local copy of the state, so the transition is copied out before
    // that copy goes away.
    const auto transitioning = [&]() -> std::optional<PlaybackTransition> {
        const auto state = controller->internalPlaybackState();
        const auto* transition = state.as<PlaybackTransition>();
        return transition ? std::optional(*transition) : std::nullopt;
    };
    // The transition expected at each stage; only its identity varies, and it is the generation of
    // the anchor being awaited.
    const auto settling = [](std::uint64_t identity) {
        return PlaybackTransition { identity, PlaybackTransitionOperation::transitionToStablePaused(),
            PlaybackTransitionDestination::pausedAnchor() };
    };

    // Paused without any anchor: owned, though nothing can produce one.
    EXPECT_EQ(transitioning(), settling(stablePause().anchorGeneration()));

    // A protected pause out of engine-driven play is the stable pause's
    // while it settles, its handoff included.
    pauseOutOf(Mode::primaryClock(2));
    ASSERT_TRUE(stablePause().protectedPauseIdentity());
    EXPECT_EQ(transitioning(), settling(stablePause().pendingAnchor()->generation));

    // With the handoff complete and no more sampling, only the anchor is
    // awaited.
    stablePause().cancelOrdinarySettlement(false);
    // Cancelling the sampling keeps the pending transport token, which is needed here to complete
    // the handoff.
    ASSERT_TRUE(transport().completePausedDestination(*stablePause().pendingTransportToken()));
    EXPECT_EQ(transitioning(), settling(stablePause().pendingAnchor()->generation));
    // Copied first, since establishing the anchor ends its time as the pending one.
    const auto pending = *stablePause().pendingAnchor();
    stablePause().establishAnchor(pending, 6.5, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(transitioning());
    Log::setSinkForTesting({});
    // The message is built only on failure, so the first line is never read from an empty list.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// The anchor against the frame that the real pipeline drew.
using ControllerStablePauseOnScreen = ControllerOnShownView;

// Loads the clip paused at 4 s and waits for frame 100, which is 4 s at 25 frames a second. One
// anchor then names the drawn frame and another the frame before it.
TEST_F(ControllerStablePauseOnScreen, APausedAnchorIsCheckedAgainstTheFrameDrawn)
{
    controller->activateVideoRenderer();
    std::optional<int> loaded;
    controller->commandWorker().loadFile(
        { TestMedia::counter720p().string(), "replace", "-1", "start=4,pause=yes" },
        [&](const MPVCommandWorker::LoadFileResult& result) { loaded = result.result; });
    // The answer to the load command does not mean that a picture is drawn, so the frame is
    // awaited separately before its serial is read.
    ASSERT_TRUE(runMainUntil([&] { return loaded.has_value(); }, 30));
    ASSERT_TRUE(runMainUntil([&] { return drawnFrameCode(view.grabFramebuffer()) == 100; }, 30)) << "no frame";
    const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
    ASSERT_TRUE(drawn);

    // The playback time of the drawn frame, as its polled reading records it.
    view.framePipeline()->recordSampledPosition(4, *drawn);

    auto& stablePause = controller->stablePauseTransition();
    const auto establish = [&](double position, std::uint64_t serial) {
        const auto pending = stablePause.beginAnchorSettlement(controller->mediaSession().id(),
            StablePlaybackAnchorSettlementReason::positionOperation, position);
        stablePause.establishAnchor(pending, position, serial, std::nullopt, std::nullopt);
    };
    // A fresh capture for each anchor keeps the first one's record out of the second result.
    const auto checked = [&](double position, std::uint64_t serial) {
        TraceCapture trace;
        establish(position, serial);
        return trace.stop({ "invariant.stablePausedAnchorMismatch", "anchor.positionSkewObserved" });
    };
    const auto onScreen = checked(4, *drawn);
    // One frame back in both values: 4 - 1/25 = 3.96, with the serial before the drawn one.
    const auto offScreen = checked(3.96, *drawn - 1);

    ASSERT_EQ(onScreen.size(), 1u);
    EXPECT_EQ(onScreen[0].name, "anchor.positionSkewObserved");
    EXPECT_EQ(onScreen[0].publicationSerial, drawn);
    // A matching serial gives a skew record instead of a mismatch, and 4 - 4 is exactly 0, so no
    // tolerance is needed.
    const PlaybackTracePayload skew { { "visiblePositionSample", 4.0 }, { "difference", 0.0 } };
    EXPECT_EQ(onScreen[0].payload, skew);

    ASSERT_EQ(offScreen.size(), 1u);
    EXPECT_EQ(offScreen[0].name, "invariant.stablePausedAnchorMismatch");
    EXPECT_EQ(offScreen[0].publicationSerial, *drawn - 1);
    EXPECT_EQ(offScreen[0].payload.at("visiblePublicationSerial"), PlaybackTraceValue(*drawn));
    EXPECT_EQ(offScreen[0].payload.at("visiblePosition"), PlaybackTraceValue(4.0));
    // The visible position minus the anchor's, 4 - 3.96, is not exactly 0.04 in floating point,
    // hence the tolerance.
    EXPECT_NEAR(*offScreen[0].payload.at("difference").asDouble(), 0.04, 1e-9);
}

} // namespace
} // namespace orvan
