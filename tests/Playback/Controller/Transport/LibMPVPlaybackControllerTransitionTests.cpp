// Who owns the transition in force, how a feature opens and closes one from
// a stable pause, what the watchdog is fed on each refresh, and what the
// diagnostics snapshot reports. Without an engine: only the playback's own
// state matters here.
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Mode = PlaybackTransportMode;
using Reason = StablePlaybackAnchorSettlementReason;

// The tests drive the settlement, transport and media-load parts directly and then read back who
// owns the transition. Ownership is worked out from the playback's current state, while the
// watchdog holds only what an audit or a diagnostics snapshot last fed it, so one of those must
// run before its contents are checked.
class ControllerTransitions : public ControllerWithoutEngine {
protected:
    // Takes a pause through both halves of its settlement: the pending value from the first call
    // has to be handed to the second. The settled anchor is returned by value, so a test can still
    // offer it after a later settlement has taken its place.
    StablePlaybackAnchor establish(double position, std::optional<std::uint64_t> serial)
    {
        const auto pending = stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, position);
        stablePause().establishAnchor(pending, position, serial, std::nullopt, std::nullopt);
        return *stablePause().settledAnchor();
    }
    std::optional<PlaybackTransitionOwner> owner()
    {
        const auto ownership = controller->transportExecutor().currentTransitionOwnership();
        return ownership ? std::optional(ownership->lifecycle.owner) : std::nullopt;
    }
    // The identity goes into both the transition and its operation, so two calls with the same
    // number compare equal and step(12) can stand for a rival of step(11). The default destination
    // is the one beginTransition accepts from a pause.
    static PlaybackTransition step(std::uint64_t identity,
        PlaybackTransitionDestination destination = PlaybackTransitionDestination::pausedAnchor())
    {
        return { identity, PlaybackTransitionOperation::neighbouringFrame(identity, KeyboardNavigationDirection::forward),
            destination };
    }
    // Reads what the watchdog holds without auditing first, so the result is as old as the last
    // audit or snapshot.
    std::optional<PlaybackTransitionDiagnostics> watched()
    {
        return controller->transportExecutor().transitionLifecycle().diagnostics();
    }
};

TEST_F(ControllerTransitions, TheTransitionInForceIsAskedOfItsOwnersInOrder)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<PlaybackTransitionOwner> owner;
    };
    // The lambdas capture the fixture rather than a controller, because the loop replaces the
    // controller before each one runs.
    const Case cases[] = {
        { "an anchored pause", [this] { establish(5, 3); }, std::nullopt },
        // Settling after its handoff, the pause only awaits its anchor.
        { "a pause still settling", [this] { stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 5); },
            PlaybackTransitionOwner::stableAnchor },
        { "a handoff into play", [this] { transport().request(Mode::primaryClock(1), { .position = 5 }, false); },
            PlaybackTransitionOwner::transport },
        // The step's own settlement is pending, and it is the step's.
        { "a frame step over its settlement",
            [this] {
                const auto anchor = establish(5, 3);
                // A failed assertion here leaves only the lambda, and the loop still goes on to
                // compare the owner.
                ASSERT_TRUE(controller->beginTransition(step(11), anchor));
            },
            PlaybackTransitionOwner::feature },
        // A scrub answers for the playback even over a settling pause.
        { "a scrub over a settling pause",
            [this] {
                // Left pending on purpose: alone it would give stableAnchor, as in the second
                // case, so the scrub answer shows which of the two takes precedence.
                stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 5);
                controller->beginScrubPositionSession();
                controller->replaceScrubPositionTarget(3, false, std::nullopt);
            },
            PlaybackTransitionOwner::scrub },
    };
    for (const auto& entry : cases) {
        // A fresh controller for each case keeps a settlement or scrub left open by one case from
        // answering for the next.
        controller->shutdown();
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
        entry.arrange();
        EXPECT_EQ(owner(), entry.owner) << entry.name;
    }
}

TEST_F(ControllerTransitions, AFeatureOpensOnlyFromItsOwnAnchorAndACancelStandsThatAnchorAgain)
{
    const auto anchor = establish(5, 3);
    // Only the serial differs, 4 against 3, while the position stays 5: a matching position is not
    // enough to open a feature.
    auto other = anchor;
    other.publicationSerial = 4;

    EXPECT_FALSE(controller->beginTransition(step(11), other));
    EXPECT_FALSE(controller->beginTransition(step(11, PlaybackTransitionDestination::primaryClock(1)), anchor));
    // Both refusals, for the foreign anchor and for the destination that is not a pause, must
    // leave the pause untouched: nothing pending and no pause forced.
    EXPECT_FALSE(stablePause().pendingAnchor());
    EXPECT_FALSE(controller->core().forcesPausedState());
    EXPECT_TRUE(controller->internalPlaybackState().as<StablePausedState>());

    // Opening turns the resting anchor into a pending settlement at the same position and forces
    // the paused state until the feature is finished.
    ASSERT_TRUE(controller->beginTransition(step(11), anchor));
    ASSERT_TRUE(stablePause().pendingAnchor());
    EXPECT_EQ(stablePause().pendingAnchor()->reason, Reason::frameNavigation);
    EXPECT_EQ(stablePause().pendingAnchor()->proposedPosition, 5);
    EXPECT_TRUE(controller->core().forcesPausedState());
    const auto ownership = controller->transportExecutor().currentTransitionOwnership();
    ASSERT_TRUE(ownership);
    EXPECT_EQ(ownership->transition, step(11));
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::featureCompletion());
    // No second feature while one is open, not even from the same anchor.
    EXPECT_FALSE(controller->beginTransition(step(12), anchor));

    // Identity 12 was refused and never opened, so finishing it must not release the pause that 11
    // still holds.
    controller->finishTransition(12, PlaybackTransitionOutcome::cancelled);
    EXPECT_TRUE(controller->core().forcesPausedState());
    controller->finishTransition(11, PlaybackTransitionOutcome::cancelled);
    EXPECT_FALSE(controller->core().forcesPausedState());
    // Cancelling brings back the anchor with its old position and serial, 5 and 3; no new frame
    // has to be drawn for it.
    ASSERT_TRUE(stablePause().settledAnchor());
    EXPECT_EQ(stablePause().settledAnchor()->position, 5);
    EXPECT_EQ(stablePause().settledAnchor()->publicationSerial, 3);
    EXPECT_FALSE(stablePause().pendingAnchor());
    EXPECT_TRUE(controller->internalPlaybackState().as<StablePausedState>());

    // A settlement that replaced the feature's is not the feature's to end.
    ASSERT_TRUE(controller->beginTransition(step(13), *stablePause().settledAnchor()));
    // Begun while step 13 is open, this settlement takes over the pending place. Finishing 13 must
    // then neither settle an anchor nor drop the pending one at 7.
    const auto replacement = stablePause().beginAnchorSettlement(media(), Reason::positionOperation, 7);
    controller->finishTransition(13, PlaybackTransitionOutcome::cancelled);
    EXPECT_FALSE(stablePause().settledAnchor());
    EXPECT_EQ(stablePause().pendingAnchor(), replacement);
}

TEST_F(ControllerTransitions, AFailedFeatureSeeksBackExactlyToWhereItBegan)
{
    // No load runs in this test, so the address and duration are filled in by hand; the target of
    // 5.5 lies within the 10 seconds.
    controller->core().editState().url = TestMedia::counter720p();
    controller->core().editState().duration = 10;
    ASSERT_TRUE(controller->beginTransition(step(11), establish(5.5, 3)));
    // Unlike a cancel, a failure does not simply stand the old anchor again: it lifts the forced
    // pause and leaves an accurate seek to the anchor's position active.
    controller->finishTransition(11, PlaybackTransitionOutcome::failed);
    EXPECT_FALSE(controller->core().forcesPausedState());
    const auto seek = controller->positionOperations().activeSeekSession();
    ASSERT_TRUE(seek);
    EXPECT_EQ(seek->target, 5.5);
    EXPECT_TRUE(seek->accurate);
}

TEST_F(ControllerTransitions, AMediaLoadOrARecoveryReloadClearsTheWatchdogInsteadOfAuditingIt)
{
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, false);
    // Puts a transition under watch first, so that an empty watchdog afterwards proves it was
    // cleared and not merely never filled.
    const auto watch = [&] {
        stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 5);
        controller->transportExecutor().auditTransitionLifecycle();
        ASSERT_TRUE(watched());
        EXPECT_EQ(watched()->owner, "stableAnchor");
    };

    watch();
    // This settlement is still pending when the audit runs; its mediaLoad reason is what sets it
    // apart from the one just watched.
    stablePause().beginAnchorSettlement(media(), Reason::mediaLoad, 0);
    controller->transportExecutor().auditTransitionLifecycle();
    EXPECT_FALSE(watched());

    watch();
    // The last argument makes this a recovery reload, as the next assertion confirms. No new
    // settlement is begun, so the clearing comes from the reload.
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, true);
    ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    controller->transportExecutor().auditTransitionLifecycle();
    EXPECT_FALSE(watched());
}

TEST_F(ControllerTransitions, WithoutALoadNoTransitionIsTheMediasAndTheSnapshotHasNoMediaFacts)
{
    stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 5);
    // The transition does have an owner, so the empty watchdog below comes from the lack of a
    // load, not from the lack of a transition.
    ASSERT_TRUE(owner());
    controller->transportExecutor().auditTransitionLifecycle();
    EXPECT_FALSE(watched());

    const auto snapshot = controller->playbackDiagnosticsSnapshot();
    // The internal state and position owner come from the playback itself and are reported even
    // so; the fields checked after them stay empty.
    EXPECT_EQ(snapshot.internalState,
        DiagnosticsInternalPlaybackState::transitioning(PlaybackTransitionDestination::pausedAnchor()));
    EXPECT_EQ(snapshot.positionOwner, "pause settlement");
    EXPECT_FALSE(snapshot.activeOperation);
    EXPECT_FALSE(snapshot.transition);
    EXPECT_FALSE(snapshot.authoritativePosition);
    EXPECT_FALSE(snapshot.requestedSpeed);
    EXPECT_FALSE(snapshot.duration);
}

TEST_F(ControllerTransitions, ASnapshotFeedsTheWatchdogTheTransitionInForce)
{
    TraceCapture trace;
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, false);
    const auto first = stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 5);
    // Taking the snapshot is itself what feeds the watchdog here; no audit is called.
    const auto watching = [&] {
        const auto transition = controller->playbackDiagnosticsSnapshot().transition;
        return transition ? std::optional(transition->identity) : std::nullopt;
    };
    EXPECT_EQ(watching(), first.generation);
    // A repeated snapshot of the same settlement must count as the same transition, so neither a
    // phase change nor a replacement is traced.
    EXPECT_EQ(watching(), first.generation);
    EXPECT_TRUE(trace.recorded({ "transition.phaseChanged", "transition.superseded" }).empty());

    const auto second = stablePause().beginAnchorSettlement(media(), Reason::ordinaryPause, 6);
    EXPECT_EQ(watching(), second.generation);
    const auto superseded = trace.stop({ "transition.superseded" });
    ASSERT_EQ(superseded.size(), 1u);
    // The event carries the generation that was replaced, not the one that replaced it.
    EXPECT_EQ(superseded[0].generationID, first.generation);
}

TEST_F(ControllerTransitions, SnapshotsArePublishedOnlyWhileWantedAndShowTheFeatureInForce)
{
    std::vector<PlaybackDiagnosticsSnapshot> published;
    controller->setOnPlaybackDiagnosticsChange(
        [&](const PlaybackDiagnosticsSnapshot& snapshot) { published.push_back(snapshot); });
    bool wanted = false;
    // The answer is asked for through the callback, so flipping the flag later takes effect
    // without registering again.
    controller->setDiagnosticsDisplayIsRequested([&] { return wanted; });
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, false);
    auto anchor = establish(5, 3);

    ASSERT_TRUE(controller->beginTransition(step(11), anchor));
    controller->finishTransition(11, PlaybackTransitionOutcome::cancelled);
    EXPECT_TRUE(published.empty());

    wanted = true;
    // Read again after the cancel, because a feature opens only from the anchor that is settled
    // now.
    anchor = *stablePause().settledAnchor();
    ASSERT_TRUE(controller->beginTransition(step(12), anchor));
    ASSERT_FALSE(published.empty());
    // This refers into the vector, which the next publication may reallocate, so its checks have
    // to come before the transition is finished.
    const auto& opened = published.back();
    EXPECT_EQ(opened.activeOperation, step(12));
    EXPECT_EQ(opened.positionOwner, "frame-step");
    ASSERT_TRUE(opened.transition);
    EXPECT_EQ(opened.transition->owner, "feature");
    EXPECT_EQ(opened.transition->phase, "awaiting-feature-completion");
    EXPECT_EQ(opened.transition->identity, 12u);

    controller->finishTransition(12, PlaybackTransitionOutcome::cancelled);
    const auto& closed = published.back();
    EXPECT_FALSE(closed.activeOperation);
    EXPECT_FALSE(closed.transition);
    EXPECT_EQ(closed.internalState, DiagnosticsInternalPlaybackState::pausedAnchor());
    EXPECT_EQ(closed.positionOwner, "stablePaused");
}

TEST_F(ControllerTransitions, TheDescriptionsNameTheModeAndTheOwnerOfThePosition)
{
    EXPECT_EQ(controller->observationPublisher().transportModeDescription(), "paused");
    // Without an engine the request stays a handoff. The description gives the kind of mode alone,
    // without the rate of -2.
    transport().request(Mode::logicalClock(-2), { .position = 5 }, false);
    // The handoff in flight is named by where it goes.
    EXPECT_EQ(controller->observationPublisher().transportModeDescription(), "logicalClock");
    EXPECT_EQ(controller->playbackDiagnosticsSnapshot().positionOwner, "handoff anchor");
}

TEST_F(ControllerTransitions, ASecondResumeFromTheSamePreparedPositionIsIgnored)
{
    controller->core().editState().duration = 10;
    controller->resumePlayingFromPreparedPosition(4);
    // Both baselines are taken after the first resume, so they already include its effects and any
    // later change belongs to a repeat.
    const auto previews = controller->mediaSession().previewGenerations();
    const auto generation = transport().transportGeneration();
    EXPECT_EQ(transport().state(), PlaybackTransportState::stable(Mode::primaryClock(1)));

    controller->resumePlayingFromPreparedPosition(4);
    EXPECT_EQ(controller->mediaSession().previewGenerations(), previews);
    EXPECT_EQ(transport().transportGeneration(), generation);

    // A different position, 6 instead of 4, is acted on, which shows that the repeat was ignored
    // for its position and not because playback was already running.
    controller->resumePlayingFromPreparedPosition(6);
    EXPECT_NE(controller->mediaSession().previewGenerations(), previews);
}

} // namespace
} // namespace orvan
