// The paused destination of a transport handoff, begun on the stable pause
// as the playback begins it, through the real transport session.
#include "StablePauseWalk.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using Calls = std::vector<std::string>;
using Mode = PlaybackTransportMode;
using Origin = PlaybackTransportAnchor::Origin;
using Reason = StablePlaybackAnchorSettlementReason;
using test::PauseWalk;

using test::at;

// Splits the pause into two halves so that a test can act between them: pauseAppDrivenMovement
// leaves a preparation waiting in commands->enginePreparations, and completePreparation answers
// it.
struct AppDrivenPauseWalk : PauseWalk {
    // A pause out of app-driven movement, its engine preparation asked for.
    void pauseAppDrivenMovement()
    {
        // Set before the pause, so that the request the pause makes is still listed, completion
        // included, when the test comes to answer it.
        commands->keepsEnginePreparations = true;
        core->setPreferredSpeed(1.5);
        play(Mode::logicalClock(-2));
        pause(Origin::logicalPosition);
        // A fatal assertion ends only this helper, not the test calling it. Should the list be
        // empty, at() in completePreparation throws instead of reading past the end.
        ASSERT_FALSE(commands->enginePreparations.empty());
    }
    // The preparation's result reaches the main thread later.
    void completePreparation(MPVSeekResult result, std::size_t index = 0)
    {
        // Moved out before it runs, so the callable stays alive even if running it changes the
        // list. The entry keeps its place with a moved-from completion, so an index is good for
        // one answer.
        auto completion = std::move(commands->enginePreparations.at(index).completion);
        completion(std::move(result));
        // Runs what the completion posted to the event loop, so the effects of the result are
        // there when this returns and the caller can check them at once.
        QCoreApplication::processEvents();
    }
};

class PauseHandoff : public ::testing::Test, protected AppDrivenPauseWalk { };

// The rows differ only in the mode played before the pause, and so does the one expectation that
// varies, the forward protection. pause() gets no origin here, and the trace names engineProgress
// even after logicalClock(4); the next test passes Origin::logicalPosition and gets an engine
// preparation instead of polling.
TEST_F(PauseHandoff, APauseOutOfTheEnginesClockIsSettledByPollingProtectedOnlyAfterForwardPlay)
{
    struct Case {
        const char* name;
        Mode playing;
        bool protectedPause;
    };
    const Case cases[] {
        { "forward engine-driven play", Mode::primaryClock(1), true },
        { "engine-driven play standing still", Mode::primaryClock(0), false },
        { "app-driven movement, read from the engine", Mode::logicalClock(4), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new walk for each row, because the call and invalidation lists are compared whole and
        // would otherwise still hold the previous row's entries.
        PauseWalk walk;
        walk.play(c.playing);
        // Taken before the pause, so it carries the token of the playback and not of the handoff.
        // Every row gets the same sample at 12.5, which shows that a drawn playhead alone does not
        // bring protection.
        walk.host->displayedPlayhead
            = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(walk.currentToken(), 1), at };
        // Whatever the engine-driven movement kept or was starting is of no use to the pause.
        walk.movement->beginFreshPipeline("no");
        // Observed at the domain's present revision, so that preserving the pipeline succeeds. The
        // check after the pause would prove nothing if there had been no preserved pipeline to
        // drop.
        const MPVDecoderConfigurationObservation configuration { "no", walk.domain,
            walk.domain->observationRevision() };
        ASSERT_TRUE(walk.movement->preservePausedPipeline(10, walk.movement->pipelineLineageID(), configuration));
        walk.movement->beginStartup(walk.currentToken(), PlaybackDirection::forward, 1,
            EngineDrivenMovementStartup::Establishment::fresh);

        test::TraceCapture trace;
        walk.pause();
        const auto records = trace.stop({ "playhead.pauseSettlementBegan" });

        const auto token = walk.handoffToken();
        EXPECT_EQ(walk.session->state().handoff()->phase(), PlaybackHandoffPhase::relinquishingSource);
        // Compared as a whole and in order: the settlement is opened before the engine is told to
        // pause.
        EXPECT_EQ(walk.host->calls,
            (Calls { "beginSettlement ordinaryPause 12.500000", "revokeAppDriven", "enginePaused yes",
                "cancelHardwareRestoration" }));
        // The single invalidation carries the generation of the pause, not that of the playback it
        // ends.
        EXPECT_EQ(walk.commands->invalidations, std::vector<std::uint64_t> { token.generation().rawValue() });
        EXPECT_FALSE(walk.movement->preservedPipeline());
        EXPECT_FALSE(walk.movement->startup().activeToken());
        EXPECT_EQ(walk.transition.pendingTransportToken(), token);
        ASSERT_TRUE(walk.transition.pendingAnchor());
        EXPECT_EQ(walk.transition.pendingAnchor()->reason, Reason::ordinaryPause);
        EXPECT_EQ(walk.transition.pendingAnchor()->proposedPosition, at);
        EXPECT_TRUE(walk.transition.ordinarySettlement().activeGeneration());
        if (c.protectedPause) {
            ASSERT_TRUE(walk.transition.forwardProtection());
            // A protection belongs to one token and one anchor generation together, so a later
            // pause or a reopened settlement cannot be taken for this one.
            EXPECT_EQ(walk.transition.forwardProtection()->identity(),
                (PauseOperationIdentity { token, walk.transition.pendingAnchor()->generation }));
            EXPECT_EQ(walk.transition.forwardProtection()->furthestDisplayed(), at);
        } else {
            EXPECT_FALSE(walk.transition.forwardProtection());
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].generationID, token.generation().rawValue());
        EXPECT_EQ(records[0].position, at);
        const PlaybackTracePayload expected {
            { "mediaSessionID", token.mediaSessionID().rawValue().toString() },
            { "pauseSource", "engineProgress" },
        };
        EXPECT_EQ(records[0].payload, expected);
    }
}

// Follows the other route through the handoff. The pause takes the picture hold and asks for a
// preparation, staying in preparingDestination; only the settled result moves it to
// awaitingDestinationEvidence, starts the ordinary settlement and has the host correct to the
// anchor.
TEST_F(PauseHandoff, APauseOutOfAppDrivenMovementHoldsThePictureAndCorrectsOnThePreparationsEvidence)
{
    test::TraceCapture trace;
    pauseAppDrivenMovement();
    const auto token = handoffToken();
    const auto records = trace.stop({ "playhead.pauseSettlementBegan" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.at("pauseSource"), PlaybackTraceValue("logicalPosition"));

    // The hold is already owned under the pause's own token, before the engine has answered.
    EXPECT_EQ(presentation->owner, FramePresentationHoldOwner::engineDrivenTransition(token));
    EXPECT_EQ(session->state().handoff()->phase(), PlaybackHandoffPhase::preparingDestination);
    EXPECT_EQ(transition.pendingAnchor()->reason, Reason::logicalPause);
    EXPECT_EQ(commands->enginePreparations[0].generation, token.generation().rawValue());
    EXPECT_EQ(commands->enginePreparations[0].anchor, at);
    // The preferred speed set before play, not the -2 the movement ran at.
    EXPECT_EQ(commands->enginePreparations[0].ordinarySpeed, 1.5);
    // Nothing is sampled while the engine is being prepared.
    EXPECT_FALSE(transition.ordinarySettlement().activeGeneration());
    EXPECT_FALSE(transition.forwardProtection());

    // Kept for the comparison below: the correction has to receive this very evidence, not merely
    // the same position.
    const auto evidence = seekEvidence(at);
    completePreparation(MPVSeekResult::settled(evidence));
    EXPECT_EQ(session->state().handoff()->phase(), PlaybackHandoffPhase::awaitingDestinationEvidence);
    ASSERT_TRUE(transition.ordinarySettlement().activeGeneration());
    // A correction is begun although the evidence already lies at the target, 12.5.
    ASSERT_EQ(host->corrections.size(), 1u);
    EXPECT_EQ(host->corrections[0].identity, (PauseOperationIdentity { token, transition.pendingAnchor()->generation }));
    EXPECT_EQ(host->corrections[0].target, at);
    EXPECT_EQ(host->corrections[0].preparedEvidence, evidence);
}

// In a suite of its own because GoogleTest does not let TEST and TEST_F share a suite name, and
// each outcome needs a new walk.
TEST(PauseHandoffPreparation, AFailedOrOutdatedPreparationOnlyKeepsTheEnginePausedAndALateOneIsDropped)
{
    enum class Outcome { failed,
        outdated,
        overtaken };
    for (const auto outcome : { Outcome::failed, Outcome::outdated, Outcome::overtaken }) {
        SCOPED_TRACE(int(outcome));
        AppDrivenPauseWalk walk;
        walk.pauseAppDrivenMovement();
        // Obtained before the domain is invalidated, which is what makes it outdated in the second
        // outcome.
        auto evidence = walk.seekEvidence(at);
        if (outcome == Outcome::outdated) {
            walk.domain->invalidate();
        }
        // A second movement and pause leave two preparations waiting. completePreparation answers
        // index 0, the older one, while the token read below belongs to the newer pause.
        if (outcome == Outcome::overtaken) {
            walk.play(Mode::logicalClock(-2));
            walk.pause(Origin::logicalPosition);
            ASSERT_EQ(walk.commands->enginePreparations.size(), 2u);
        }
        const auto token = walk.handoffToken();
        const Calls callsBefore = walk.host->calls;

        test::TraceCapture trace;
        walk.completePreparation(
            outcome == Outcome::failed ? MPVSeekResult::failed() : MPVSeekResult::settled(std::move(evidence)));
        const auto records = trace.stop({ "transport.pausePreparationFallback" });

        // No correction, no settlement: the handoff waits where it was, on the held picture.
        EXPECT_TRUE(walk.host->corrections.empty());
        EXPECT_FALSE(walk.transition.ordinarySettlement().activeGeneration());
        EXPECT_EQ(walk.session->state().handoff()->phase(), PlaybackHandoffPhase::preparingDestination);
        EXPECT_EQ(walk.presentation->owner, FramePresentationHoldOwner::engineDrivenTransition(token));
        // A late answer leaves neither a trace nor a host call, so it cannot disturb the newer
        // pause, which still waits for its own preparation.
        if (outcome == Outcome::overtaken) {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(walk.host->calls, callsBefore);
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].category, PlaybackTraceCategory::command);
        EXPECT_EQ(records[0].generationID, token.generation().rawValue());
        EXPECT_EQ(records[0].position, at);
        EXPECT_TRUE(records[0].payload.empty());
        // Exactly one call more than before the answer, and it repeats the engine pause; the
        // position in the trace is still the one the pause was asked for.
        EXPECT_EQ(walk.host->calls.size(), callsBefore.size() + 1);
        EXPECT_EQ(walk.host->calls.back(), "enginePaused yes");
    }
}

} // namespace
} // namespace orvan
