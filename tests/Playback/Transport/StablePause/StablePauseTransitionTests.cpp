/*
 * Takes a pause from its request to a settled anchor and checks which position samples count, when
 * a correction replaces the anchor, and who is told of the result. The walk's play() and pause()
 * open a handoff and a pending settlement; sample() then feeds engine positions with a picture
 * serial until two agree, after which the anchor is published and the transport becomes stable.
 * The later fixture leaves playback out and opens and establishes anchor settlements directly.
 * Both rest on the pending anchor and its generation, which tell a current settlement from a
 * replaced one.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include "FakeMainViewPresentation.hpp"
#include "ManualScheduler.hpp"
#include "StablePauseFakes.hpp"
#include "StablePauseWalk.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Mode = PlaybackTransportMode;
using Reason = StablePlaybackAnchorSettlementReason;
using test::FakeMainViewPresentation;
using test::FakeStablePauseHost;
using test::PauseWalk;

// Positions exact in binary, so the 0.001 s boundary tests the rule and not
// rounding: 2^-10 is inside it, 2^-9 outside.
using test::at;
constexpr double inside = 0.0009765625;
constexpr double outside = 0.001953125;

// For tests that need a single walk. The tables use plain TEST and build a walk for each row, so
// no anchor or hold carries over.
class StablePauseWalk : public ::testing::Test, protected PauseWalk { };

// Two paused samples in a row must agree, with the same serial and positions less than 0.001 s
// apart. A sample that breaks the run becomes the start of a new one if it is itself paused. The
// anchor takes the position of the sample that completes the run, not of the first.
TEST(StablePauseTransition, APauseOutOfPlaybackSettlesOnTheFrameOnScreen)
{
    struct Sample {
        bool paused;
        double position;
        std::uint64_t serial;
        // False when the sampled picture has been published but has not reached the screen.
        bool drawn = true;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        // The index of the sample after which the anchor exists; the number
        // of samples for an anchor that comes with the draw after them.
        std::optional<std::size_t> anchoredAfter;
        double anchorPosition = at;
        std::uint64_t anchorSerial = 5;
        bool hasVideo = true;
        // Puts a newer transport request in before the samples arrive, so the pause they would
        // settle is no longer the current handoff.
        bool supersededFirst = false;
    };
    // In the second row 12.5 is followed by 12.501953125, which is too far away, so counting
    // begins again there and index 2 completes the pair. In the fourth the playing sample at index
    // 1 undoes the first, leaving indices 2 and 3 to agree. The undrawn row has two samples and
    // expects index 2, which means the draw after them.
    const Case cases[] {
        { "the second matching sample", { { true, at, 5 }, { true, at + inside, 5 } }, 1, at + inside },
        { "a sample further away restarts",
            { { true, at, 5 }, { true, at + outside, 5 }, { true, at + outside, 5 } }, 2, at + outside },
        { "a new serial restarts", { { true, at, 5 }, { true, at, 6 }, { true, at, 6 } }, 2, at, 6 },
        { "a playing sample restarts",
            { { true, at, 5 }, { false, at, 5 }, { true, at, 5 }, { true, at, 5 } }, 3 },
        { "a frame not yet drawn is held on its draw", { { true, at, 5, false }, { true, at, 5, false } }, 2 },
        { "audio-only completes without a hold", { { true, 3, 0 }, { true, 3, 0 } }, 1, 3, 0, false },
        { "a stale handoff establishes no anchor", { { true, at, 5 }, { true, at, 5 } }, std::nullopt, at, 5, true,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PauseWalk walk;
        walk.core->editState().mediaKind = c.hasVideo ? MediaKind::video : MediaKind::audio;
        walk.play();
        walk.pause();
        ASSERT_EQ(walk.session->state().handoff()->phase(), PlaybackHandoffPhase::relinquishingSource);
        // Read before any newer request, because session->state() then shows the newer handoff and
        // the token of this pause could no longer be had from it.
        const TransportOperationToken pauseToken = walk.session->state().handoff()->token();
        if (c.supersededFirst) {
            walk.session->request(Mode::primaryClock(1), { .position = at }, false);
        }
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            const auto& s = c.samples[i];
            walk.sample(s.paused, s.position, s.serial, s.drawn);
            // Checked after every sample, so an anchor that comes too early fails as well as one
            // that comes too late. Without an expected index the right side is false throughout.
            EXPECT_EQ(walk.transition.settledAnchor().has_value(), c.anchoredAfter && i >= *c.anchoredAfter) << i;
        }
        // An empty optional is unequal to any number, so the superseded row does not enter here.
        // The presentation is brought up to date before the transition is told of the draw.
        if (c.anchoredAfter == c.samples.size()) {
            walk.presentation->drawn = walk.presentation->latest;
            walk.transition.mainFrameDrawn(walk.presentation->latest);
        }

        if (!c.anchoredAfter) {
            EXPECT_EQ(walk.transition.settledAnchor(), std::nullopt);
            EXPECT_TRUE(walk.host->published.empty());
            EXPECT_EQ(walk.transition.pendingTransportToken(), pauseToken); // the newer handoff's to deal with
            EXPECT_NE(walk.session->state().handoff(), nullptr);
            continue;
        }
        ASSERT_TRUE(walk.transition.settledAnchor());
        EXPECT_EQ(walk.transition.settledAnchor()->position, c.anchorPosition);
        EXPECT_EQ(walk.transition.settledAnchor()->publicationSerial, c.anchorSerial);
        EXPECT_EQ(walk.transition.settledAnchor()->mediaSessionID, walk.session->mediaSessionID());
        EXPECT_EQ(walk.host->published.size(), 1u);
        // Settling also ends the transport handoff; the token, the protection and the ordinary
        // settlement are cleared along with it.
        EXPECT_EQ(walk.session->state(), PlaybackTransportState::stable(Mode::paused()));
        EXPECT_EQ(walk.transition.pendingTransportToken(), std::nullopt);
        EXPECT_EQ(walk.transition.forwardProtection(), std::nullopt);
        EXPECT_FALSE(walk.transition.ordinarySettlement().isPending());
        EXPECT_EQ(walk.transition.presentationIsHeld(), c.hasVideo);
        // Whether a hold was tried is what matters, not how often. Audio has no picture, so there
        // it must not be tried at all.
        EXPECT_EQ(walk.presentation->settledHoldAttempts > 0, c.hasVideo);
        EXPECT_EQ(walk.host->calls.back(), "sendPositionWork");
    }
}

// The engine comes to rest at 12.25 while the user has already seen 12.5. The two samples agree,
// but an anchor there would step the playhead back, so the host is asked to correct to 12.5 and
// the anchor stays open.
TEST_F(StablePauseWalk, APauseThatSettledBehindTheDrawnPlayheadIsCorrectedForward)
{
    play();
    // Built before the pause, so the displayed sample belongs to the playing generation, out of
    // which the pause takes its protection.
    const TransportOperationToken playing(session->mediaSessionID(), session->transportGeneration());
    host->displayedPlayhead = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(playing, 1), at };
    pause();
    const TransportOperationToken pausing = session->state().handoff()->token();

    test::TraceCapture trace;
    sample(true, 12.25, 5);
    sample(true, 12.25, 5);
    sample(true, 12.25, 5); // a correction under way owns the engine
    const auto records = trace.stop({ "playhead.pauseReconciliation" });

    // Still one after the third sample: the agreeing pair started the correction and the sample
    // after it did not start another.
    ASSERT_EQ(host->corrections.size(), 1u);
    EXPECT_EQ(host->corrections[0].target, at);
    EXPECT_EQ(host->corrections[0].identity,
        (PauseOperationIdentity { pausing, transition.pendingAnchor()->generation }));
    EXPECT_EQ(transition.settledAnchor(), std::nullopt);
    EXPECT_EQ(presentation->settledHoldAttempts, 0);
    ASSERT_EQ(records.size(), 1u);
    // The trace keeps the two apart: position is where the engine stopped, requestedPosition where
    // it is sent.
    EXPECT_EQ(records[0].position, 12.25);
    EXPECT_EQ(records[0].requestedPosition, at);
    EXPECT_EQ(records[0].generationID, pausing.generation().rawValue());
    // The final position is null because the record is made when the correction begins, before
    // there is a result.
    const PlaybackTracePayload expected {
        { "D", at },
        { "correctionRequired", true },
        { "initialE", 12.25 },
        { "correctiveTarget", at },
        { "finalSettledPosition", PlaybackTraceValue::null() },
        { "mediaSessionID", session->mediaSessionID().rawValue().toString() },
        { "anchorGeneration", transition.pendingAnchor()->generation },
    };
    EXPECT_EQ(records[0].payload, expected);

    // Cancelling drops the protection and the correction with it.
    transition.cancelOrdinarySettlement(true);
    EXPECT_EQ(transition.forwardProtection(), std::nullopt);
    EXPECT_EQ(host->calls.back(), "cancelCorrection");
}

// The engine rests at 12.4990234375, less than 0.001 s behind the playhead at 12.5. That counts as
// the same place, so no correction is made, and the anchor records the engine's position and not
// the playhead's.
TEST_F(StablePauseWalk, APauseWithinTheToleranceOfTheDrawnPlayheadIsHeldAtOnce)
{
    play();
    const TransportOperationToken playing(session->mediaSessionID(), session->transportGeneration());
    host->displayedPlayhead = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(playing, 1), at };
    pause();
    sample(true, at - inside, 5);
    sample(true, at - inside, 5);
    EXPECT_TRUE(host->corrections.empty());
    ASSERT_TRUE(transition.settledAnchor());
    EXPECT_EQ(transition.settledAnchor()->position, at - inside);
}

// 25 frames a second, the playhead drawn 12.5: the pause judged by the
// picture it is to hold (its publication's time) and the frame the playhead
// was drawn in. A pause on its picture stands, even with the playhead drawn
// further into that frame; an engine that stopped past the picture goes back
// to it; a playhead a whole frame ahead of the engine still corrects it.
TEST(StablePauseTransition, APauseIsJudgedByThePictureItHoldsAndTheFrameThePlayheadWasIn)
{
    struct Case {
        const char* name;
        double settled;
        std::optional<double> picture;
        std::optional<double> correction;
    };
    // At 25 frames a second a frame lasts 0.04 s, so 12.5 lies in the frame from 12.48 to 12.52.
    // Resting at 12.48 is therefore no step back, although it is 0.02 s behind. 12.44 is the frame
    // before and is corrected to 12.5, while 12.52 has passed the held picture and goes back to
    // 12.48.
    const Case cases[] {
        { "on its picture, the playhead inside the frame", 12.48, 12.48, std::nullopt },
        { "no picture time, the playhead inside the frame", 12.48, std::nullopt, std::nullopt },
        { "a frame past the picture", 12.52, 12.48, 12.48 },
        { "the playhead a frame ahead", 12.44, std::nullopt, at },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PauseWalk walk;
        walk.core->editState().framesPerSecond = 25;
        walk.play();
        const TransportOperationToken playing(walk.session->mediaSessionID(), walk.session->transportGeneration());
        walk.host->displayedPlayhead = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(playing, 1), at };
        walk.pause();
        // Keyed by the serial the samples below carry. Left out, the pause has to be judged
        // without a picture time.
        if (c.picture) {
            walk.presentation->sampled[5] = *c.picture;
        }
        walk.sample(true, c.settled, 5);
        walk.sample(true, c.settled, 5);
        if (!c.correction) {
            EXPECT_TRUE(walk.host->corrections.empty());
            ASSERT_TRUE(walk.transition.settledAnchor());
            EXPECT_EQ(walk.transition.settledAnchor()->position, c.settled);
            EXPECT_EQ(walk.transition.settledAnchor()->publicationSerial, 5u);
            continue;
        }
        ASSERT_EQ(walk.host->corrections.size(), 1u);
        EXPECT_EQ(walk.host->corrections[0].target, *c.correction);
        EXPECT_EQ(walk.transition.settledAnchor(), std::nullopt);
    }
}

// A settled pause keeps its pipeline, and offers a continuation lease on it, only if the decoder
// configuration seen in the samples still matches the domain's revision.
TEST_F(StablePauseWalk, ASettledPauseKeepsItsPipelineOnlyWhileItsDecoderConfigurationIsCurrent)
{
    const auto domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    movement->beginFreshPipeline("no");
    // The position and the pipeline are given the same lineage, the one the expected lease names.
    core->setAuthoritativePositionLineageID(movement->pipelineLineageID());
    core->setPreferredSpeed(1.5);
    // Both rounds use one walk, the outdated one last, so it also shows that the pipeline and
    // lease kept in the first round do not outlast the next pause.
    for (const bool current : { true, false }) {
        SCOPED_TRACE(current);
        play();
        pause();
        // The revision is read before the invalidation below, which leaves the observation one
        // step behind in the second round. The pause still settles there; only the reuse of the
        // pipeline is lost.
        const MPVDecoderConfigurationObservation configuration { "no", domain, domain->observationRevision() };
        if (!current) {
            domain->invalidate();
        }
        sample(true, at, 5, true, configuration);
        sample(true, at, 5, true, configuration);
        ASSERT_TRUE(transition.settledAnchor());
        EXPECT_EQ(movement->preservedPipeline().has_value(), current);
        if (current) {
            const EngineDrivenContinuationLease expected { session->mediaSessionID(), *movement->pipelineLineageID(),
                "no", PlaybackDirection::forward, 1.5 };
            EXPECT_EQ(transition.continuation(), expected);
            EXPECT_EQ(transition.pausedState()->continuation, expected);
        } else {
            EXPECT_EQ(transition.continuation(), std::nullopt);
        }
        presentation->owner.reset(); // playing again releases the paused picture
    }
}

// Each sample names the settlement it was taken for. Once a new one has begun, samples with the
// earlier generation count for nothing, however well they agree.
TEST_F(StablePauseWalk, SamplesOfAnEarlierSettlementAreDropped)
{
    play();
    pause();
    const auto earlier = transition.ordinarySettlement().activeGeneration();
    transition.beginOrdinarySettlement();
    // Latest and drawn are made equal, so the picture is ready and the generation is the only
    // ground for refusing the samples.
    presentation->latest = 5;
    presentation->drawn = 5;
    // One more than the two agreeing samples that would settle a current generation.
    for (int i = 0; i < 3; ++i) {
        transition.observeOrdinarySettlement(true, at, earlier, std::nullopt);
    }
    EXPECT_EQ(transition.presentationTarget(), std::nullopt);
    EXPECT_EQ(transition.settledAnchor(), std::nullopt);
}

// The anchor operations and their waiters, on their own.
class StableAnchors : public ::testing::Test, protected PauseWalk {
protected:
    // Opens a settlement in the fixture's media session and leaves it pending. A further call
    // replaces it, even with the same reason and position.
    StablePlaybackAnchorCoordinator::Pending settle(Reason reason, std::optional<double> proposed)
    {
        return transition.beginAnchorSettlement(media, reason, proposed);
    }
    // Opens and completes a settlement in one step, at the proposed position itself.
    void establish(const MediaSessionID& session, double position)
    {
        const auto pending = transition.beginAnchorSettlement(session, Reason::positionOperation, position);
        transition.establishAnchor(pending, position, 1, std::nullopt, std::nullopt);
    }
    // Gives back the result if the wait ended at once, otherwise nullopt; later results are read
    // through result(). The counter is captured by reference and has to outlive the waiters.
    std::optional<StablePlaybackAnchorWaitResult> waitFor(const MediaSessionID& session, std::optional<double> target,
        double timeout, int& completions)
    {
        // Shared with the completion, which may run long after this function has returned.
        auto result = std::make_shared<std::optional<StablePlaybackAnchorWaitResult>>();
        results.push_back(result);
        transition.waitForAnchor(session, target, timeout,
            StablePlaybackAnchorWaitCoordinator::Completion([result, &completions](StablePlaybackAnchorWaitResult r) {
                *result = r;
                // Counted separately, because a second completion with the same result would not
                // show in the stored value.
                ++completions;
            }));
        return *result;
    }
    // Indexed by the order of the waitFor calls.
    std::optional<StablePlaybackAnchorWaitResult> result(std::size_t index) const { return *results[index]; }

    MediaSessionID media { Uuid::random() };
    std::vector<std::shared_ptr<std::optional<StablePlaybackAnchorWaitResult>>> results;
};

// Five waiters cover the ways a wait can end. The anchor at 10.25 resolves the first two, the
// clock ends the fifth, and the reset cancels the remaining two, giving counts of 2, 3 and 5.
TEST_F(StableAnchors, WaitersResolveOnceEachNearTheirTargetInTheirOwnMediaSession)
{
    const MediaSessionID other { Uuid::random() };
    int completions = 0;
    waitFor(media, 10.0, 5, completions); // 0: within 0.35 of 10.25
    waitFor(media, std::nullopt, 5, completions); // 1: any anchor of the session
    waitFor(media, 10.75, 5, completions); // 2: 0.5 away
    waitFor(other, 10.25, 5, completions); // 3: another media session
    waitFor(media, 20.0, 1, completions); // 4: times out

    establish(media, 10.25);
    EXPECT_EQ(result(0), StablePlaybackAnchorWaitResult::established);
    EXPECT_EQ(result(1), StablePlaybackAnchorWaitResult::established);
    EXPECT_EQ(result(2), std::nullopt);
    EXPECT_EQ(result(3), std::nullopt);
    EXPECT_EQ(completions, 2);

    establish(media, 10.25); // resolved waiters stay resolved
    EXPECT_EQ(completions, 2);

    // Reaches the timeout of waiter 4 alone; the others were given 5.
    scheduler.advance(1);
    EXPECT_EQ(result(4), StablePlaybackAnchorWaitResult::timedOut);
    EXPECT_EQ(completions, 3);

    // Replacing the media cancels waiters of every session, not only those of the fixture's own.
    transition.resetForMediaReplacement();
    EXPECT_EQ(result(2), StablePlaybackAnchorWaitResult::cancelled);
    EXPECT_EQ(result(3), StablePlaybackAnchorWaitResult::cancelled);
    EXPECT_EQ(completions, 5);
    scheduler.advance(10); // no timeout fires after a cancel
    EXPECT_EQ(completions, 5);
}

// A request to reach a stable pause reports true when the settlement it caused gives an anchor,
// and false when another request or another settlement takes its place.
TEST_F(StableAnchors, AStablePauseRequestEndsWithItsOwnSettlement)
{
    core->selectUserFacingState(UserFacingPlaybackState::playing);
    transition.stableAnchorIsAvailable = [&] { return transition.anchorCoordinator().hasStableAnchor(); };
    // Opens the settlement before returning, so its generation can be read straight afterwards and
    // the request tied to it.
    transition.requestPause = [&] {
        core->selectUserFacingState(UserFacingPlaybackState::paused);
        settle(Reason::ordinaryPause, 4);
    };
    transition.currentSettlementGeneration = [&]() -> std::optional<std::uint64_t> {
        const auto& pending = transition.pendingAnchor();
        return pending ? std::optional(pending->generation) : std::nullopt;
    };
    std::vector<std::string> outcomes;
    // Makes a completion that notes its name and outcome in one shared list, so the order of the
    // answers is checked as well.
    const auto record = [&](const char* name) {
        return [&outcomes, name](bool ok) { outcomes.push_back(std::string(name) + (ok ? " true" : " false")); };
    };

    transition.transitionToStablePaused(record("first"));
    transition.transitionToStablePaused(record("second")); // the first gives way
    // Copied, because establishing the anchor ends the pending settlement this refers to.
    const auto pending = *transition.pendingAnchor();
    transition.establishAnchor(pending, 4, 2, std::nullopt, std::nullopt);
    transition.transitionToStablePaused(record("third")); // paused on an anchor: at once
    EXPECT_EQ(outcomes, (std::vector<std::string> { "first false", "second true", "third true" }));

    core->selectUserFacingState(UserFacingPlaybackState::playing);
    transition.transitionToStablePaused(record("fourth"));
    // The new settlement has a generation of its own, so the fourth request can no longer be met
    // and is answered with false at once.
    settle(Reason::scrubbing, 6); // another settlement
    EXPECT_EQ(outcomes.back(), "fourth false");
}

// Three attempts are turned away before one is accepted: a changed copy, a position that is not a
// number, and a settlement since replaced.
TEST_F(StableAnchors, OnlyTheSettlementStillPendingEstablishesAnAnchor)
{
    const auto first = settle(Reason::scrubbing, 5.0);
    // Only the proposed position differs and the generation is the same, so the generation alone
    // is not enough to be accepted.
    auto changed = first;
    changed.proposedPosition = 5.5;
    transition.establishAnchor(changed, 5.0, 1, std::nullopt, std::nullopt);
    transition.establishAnchor(first, std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt, std::nullopt);
    // Same reason and same position as the first, which leaves the generation as the only thing to
    // tell them apart.
    settle(Reason::scrubbing, 5.0);
    transition.establishAnchor(first, 5.0, 1, std::nullopt, std::nullopt); // a newer settlement replaced it
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(transition.settledAnchor(), std::nullopt);

    const auto current = *transition.pendingAnchor();
    transition.establishAnchor(current, 5.0, 1, std::nullopt, std::nullopt);
    EXPECT_TRUE(transition.hasStableAnchor(5.0));
    EXPECT_FALSE(transition.hasStableAnchor(5.5));
    // These are the first host calls of the test, so the refused attempts reached the host with
    // nothing. The anchor is published before it is reported as established.
    EXPECT_EQ(host->calls, (std::vector<std::string> { "publish 5.000000", "established" }));

    const auto generation = transition.anchorGeneration();
    settle(Reason::ordinaryPause, std::nullopt); // opening clears the anchor
    EXPECT_EQ(transition.anchorGeneration(), generation + 1);
    EXPECT_FALSE(transition.hasStableAnchor(5.0));
}

// isAwaitingAnchor takes a missing position literally, so it does not match a pending 5.0.
// matchingAnchorSettlement and invalidateAnchor take it to mean any position.
TEST_F(StableAnchors, MatchingAndInvalidationCompareTheProposedPositionOnlyWhenGiven)
{
    settle(Reason::scrubbing, 5.0);
    EXPECT_FALSE(transition.isAwaitingAnchor(Reason::scrubbing, std::nullopt));
    EXPECT_TRUE(transition.isAwaitingAnchor(Reason::scrubbing, 5.0));
    EXPECT_TRUE(transition.matchingAnchorSettlement(Reason::scrubbing, std::nullopt));
    EXPECT_FALSE(transition.matchingAnchorSettlement(Reason::scrubbing, 5.5));
    EXPECT_FALSE(transition.matchingAnchorSettlement(Reason::positionOperation, std::nullopt));

    struct Case {
        Reason pendingReason;
        std::optional<double> pendingPosition;
        std::optional<double> matchingPosition;
        bool cleared;
    };
    // The reason has to be listed first, which spares the scrubbing row despite its equal
    // position. A given position must then equal the pending one: 3.5 does not match 3.0, and
    // neither does a settlement that proposed none.
    const Case cases[] {
        { Reason::scrubbing, 3.0, 3.0, false },
        { Reason::positionOperation, 3.5, 3.0, false },
        { Reason::positionOperation, 3.0, 3.0, true },
        { Reason::positionOperation, 3.5, std::nullopt, true },
        { Reason::positionOperation, std::nullopt, std::nullopt, true },
        { Reason::positionOperation, std::nullopt, 3.0, false },
    };
    for (const auto& c : cases) {
        // Replaces whatever the previous row left pending, so a row that was not cleared does not
        // affect the next.
        settle(c.pendingReason, c.pendingPosition);
        transition.invalidateAnchor({ Reason::positionOperation }, c.matchingPosition);
        EXPECT_EQ(!transition.isEstablishingAnchor(), c.cleared);
    }
}

// With no presentation to take the picture from, the caller still gets a value: a hold equal to a
// default-constructed one.
TEST_F(StableAnchors, FrameNavigationWithoutAViewGetsAnEmptyHold)
{
    presentation.reset();
    EXPECT_EQ(transition.takeFrameNavigationPresentationOwnership(), FramePresentationHold {});
}

} // namespace
} // namespace orvan
