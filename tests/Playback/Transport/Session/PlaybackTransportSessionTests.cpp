/*
 * Exercises the session that moves playback between paused, engine-driven and app-driven modes by
 * handoffs. A request changes the state, reports the change and then calls the host; the handoff
 * goes on as preparationBegan, awaitingDestinationEvidence and completeDestination are called in
 * that order with its token. A recording host lists its calls as text, with the token's generation
 * after # and the anchor's position after @, and a counter notes the reports. Recovery and restart
 * leave that path early.
 */
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include "RecordingTransportHost.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Mode = PlaybackTransportMode;
using Phase = PlaybackHandoffPhase;
using Calls = std::vector<std::string>;
using test::RecordingTransportHost;

// The two positions differ so that @10 or @20 in a recorded call tells which request's anchor it
// used.
const PlaybackTransportAnchor anchorAt10 { .position = 10 };
const PlaybackTransportAnchor anchorAt20 { .position = 20, .origin = PlaybackTransportAnchor::Origin::logicalPosition };

class TransportSession : public ::testing::Test {
protected:
    // Makes a token of this session for a chosen generation, including one that was superseded or
    // not yet issued.
    TransportOperationToken token(std::uint64_t generation) const
    {
        return TransportOperationToken(session->mediaSessionID(), TransportGeneration(generation));
    }
    // Call it while a handoff is in flight; a stable state has no token to give.
    TransportOperationToken handoffToken() const { return session->state().handoff()->token(); }

    // Brings the transport to a stable mode through a completed handoff.
    void settleOn(const Mode& mode)
    {
        // A new session is already paused here, so no handoff is needed and no generation is used
        // up.
        if (mode == Mode::paused()) {
            return;
        }
        // Uses up generation 1, which is why the next handoff is #2 after a case settles on a
        // moving mode, but #1 when it starts from paused.
        session->request(mode, anchorAt10, false);
        const TransportOperationToken handoff = handoffToken();
        // A failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(session->preparationBegan(handoff));
        ASSERT_TRUE(session->awaitingDestinationEvidence(handoff));
        ASSERT_TRUE(session->completeDestination(handoff));
    }
    void forgetRecords()
    {
        host->calls.clear();
        stateChanges = 0;
    }

    // Host and counter stand before the session because its initialiser uses the host and passes a
    // callback that raises the counter.
    std::shared_ptr<RecordingTransportHost> host = std::make_shared<RecordingTransportHost>();
    int stateChanges = 0;
    std::shared_ptr<PlaybackTransportSession> session
        = PlaybackTransportSession::create(host, Mode::paused(), [this] { ++stateChanges; });
};

// Asking for the mode in force, or for the destination already in flight, synchronizes. Another
// rate of the same kind adjusts the rate without a new handoff, and another kind begins one.
TEST_F(TransportSession, EachRequestReportsOnceThenHasTheHostCarryOutTheDirective)
{
    struct Case {
        const char* name;
        Mode stable;
        std::optional<Mode> inFlight; // a handoff begun from the stable mode
        Mode requested;
        bool allowsAudio;
        Calls expected;
    };
    // The pending rate is asked for at 20 but recorded at 10: the handoff takes the new rate and
    // keeps its token and anchor. A pause replaces the handoff instead, so #2 is cancelled before
    // #3 begins, and #3 starts from the stable primaryClock(1), not from the abandoned
    // destination.
    const std::vector<Case> cases {
        { "mode in force", Mode::paused(), {}, Mode::paused(), false, { "synchronize paused" } },
        { "to engine", Mode::paused(), {}, Mode::primaryClock(1), true,
            { "beginEngine #1 paused→primaryClock(1) @20" } },
        { "to app with audio", Mode::paused(), {}, Mode::logicalClock(-1), true,
            { "beginApp #1 paused→logicalClock(-1) @20 audio" } },
        { "to app silent", Mode::paused(), {}, Mode::logicalClock(-1), false,
            { "beginApp #1 paused→logicalClock(-1) @20 silent" } },
        { "to pause", Mode::primaryClock(1), {}, Mode::paused(), false,
            { "beginPaused #2 primaryClock(1)→paused @20" } },
        { "engine rate", Mode::primaryClock(1), {}, Mode::primaryClock(2), false, { "engineRate 2" } },
        { "app rate", Mode::logicalClock(-1), {}, Mode::logicalClock(-2), false, { "appRate -2" } },
        { "pending rate", Mode::primaryClock(1), Mode::logicalClock(-1), Mode::logicalClock(-2), false,
            { "updatePending #2 primaryClock(1)→logicalClock(-2) @10" } },
        { "supersede app by pause", Mode::primaryClock(1), Mode::logicalClock(-1), Mode::paused(), false,
            { "cancel #2", "beginPaused #3 primaryClock(1)→paused @20" } },
        { "destination in flight", Mode::paused(), Mode::primaryClock(2), Mode::primaryClock(2), false,
            { "synchronize primaryClock(2)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host per case also drops the previous case's hook, which refers to a list that has
        // gone out of scope.
        host = std::make_shared<RecordingTransportHost>();
        session = PlaybackTransportSession::create(host, Mode::paused(), [this] { ++stateChanges; });
        settleOn(c.stable);
        if (c.inFlight) {
            session->request(*c.inFlight, anchorAt10, false);
        }
        forgetRecords();
        Calls atHostCall;
        // Notes the report count at the moment of each host call, so the superseding case with its
        // two calls has to yield "1" twice.
        host->during = [&](const std::string&) { atHostCall.push_back(std::to_string(stateChanges)); };

        session->request(c.requested, anchorAt20, c.allowsAudio);

        EXPECT_EQ(host->calls, c.expected);
        EXPECT_EQ(stateChanges, 1);
        // The state change is reported before the host acts.
        EXPECT_EQ(atHostCall, Calls(c.expected.size(), "1"));
    }
}

// Beginning the preparation reports twice; the refused completion, the wait for evidence and the
// accepted completion report once each, which makes 5. The refusal does not spoil the handoff,
// which completes with the same token.
TEST_F(TransportSession, EngineHandoffRunsThroughItsPhasesAndCompletes)
{
    session->request(Mode::primaryClock(1.5), anchorAt10, false);
    const TransportOperationToken handoff = handoffToken();
    forgetRecords();

    EXPECT_TRUE(session->preparationBegan(handoff));
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(session->state().handoff()->phase(), Phase::preparingDestination);
    EXPECT_FALSE(session->completeDestination(handoff)); // no evidence awaited yet
    EXPECT_TRUE(session->awaitingDestinationEvidence(handoff));
    EXPECT_TRUE(session->completeDestination(handoff));
    EXPECT_EQ(session->state(), PlaybackTransportState::stable(Mode::primaryClock(1.5)));
    // Every completion reports, also the refused one.
    EXPECT_EQ(stateChanges, 5);
    // The host was called when the request was made; moving through the phases calls it no
    // further.
    EXPECT_TRUE(host->calls.empty());
}

// A token has to match in both media session and generation. The first one has the right session
// and a superseded generation, the second the current generation 2 and a foreign session. Reports
// are not compared, because a refused completion reports as well.
TEST_F(TransportSession, StaleTokensChangeNothingAndReachNoHost)
{
    session->request(Mode::logicalClock(-1), anchorAt10, false);
    session->request(Mode::paused(), anchorAt20, false); // supersedes #1 with #2
    const PlaybackTransportState before = session->state();
    const auto other = PlaybackTransportSession::create(host, Mode::paused());
    const TransportOperationToken otherMedia(other->mediaSessionID(), TransportGeneration(2));
    forgetRecords();

    for (const TransportOperationToken& stale : { token(1), otherMedia }) {
        EXPECT_FALSE(session->preparationBegan(stale));
        EXPECT_FALSE(session->awaitingDestinationEvidence(stale));
        EXPECT_FALSE(session->completeDestination(stale));
        EXPECT_FALSE(session->completePausedDestination(stale));
        EXPECT_FALSE(session->recover(stale));
    }
    EXPECT_EQ(session->state(), before);
    EXPECT_TRUE(host->calls.empty());
}

// completePausedDestination catches up on phases that were not reported. From the start that is
// two reports for the preparation, one for the evidence and one for the completion, 4 together; 2
// remain once the preparation has begun, and 1 when evidence is awaited.
TEST_F(TransportSession, PausedDestinationCompletesFromWhateverPhaseItReached)
{
    struct Case {
        const char* name;
        int advancesBefore; // by preparationBegan and awaitingDestinationEvidence
        int expectedStateChanges;
    };
    for (const Case& c : { Case { "out of engine playback", 0, 4 }, Case { "engine prepared", 1, 2 },
             Case { "preparation seek done", 2, 1 } }) {
        SCOPED_TRACE(c.name);
        session = PlaybackTransportSession::create(host, Mode::paused(), [this] { ++stateChanges; });
        settleOn(Mode::primaryClock(1));
        session->request(Mode::paused(), anchorAt20, false);
        const TransportOperationToken handoff = handoffToken();
        if (c.advancesBefore >= 1) {
            session->preparationBegan(handoff);
        }
        if (c.advancesBefore >= 2) {
            session->awaitingDestinationEvidence(handoff);
        }
        forgetRecords();

        EXPECT_TRUE(session->completePausedDestination(handoff));
        EXPECT_EQ(session->state(), PlaybackTransportState::stable(Mode::paused()));
        EXPECT_EQ(stateChanges, c.expectedStateChanges);

        forgetRecords();
        // The transport is stable by now, so the same token is refused, yet the attempt still
        // reports once.
        EXPECT_FALSE(session->completePausedDestination(handoff));
        EXPECT_EQ(stateChanges, 1);
        EXPECT_TRUE(host->calls.empty());
    }
}

// Without a handoff a restart reports but begins nothing. With one, the old token is cancelled
// first, then the same destination is begun under a new token with the anchor and audio choice
// given to the restart.
TEST_F(TransportSession, RestartReplacesTheHandoffInFlightAndLeavesAStableTransportAlone)
{
    session->restartHandoff(anchorAt20, true);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_TRUE(host->calls.empty());

    session->request(Mode::logicalClock(-2), anchorAt10, false);
    forgetRecords();
    session->restartHandoff(anchorAt20, true);
    EXPECT_EQ(host->calls, (Calls { "cancel #1", "beginApp #2 paused→logicalClock(-2) @20 audio" }));
    EXPECT_EQ(stateChanges, 1);
}

// Recovery ends a handoff without its evidence. An app-driven destination is kept if the host says
// it is active and otherwise becomes paused, while primaryClock(2) is kept with that flag false.
// Effects are cancelled before the engine is reconciled with the settled mode at the handoff's own
// anchor.
TEST_F(TransportSession, RecoverySettlesAndReconcilesTheEngine)
{
    struct Case {
        Mode destination;
        bool appStillMoving;
        Mode settled;
    };
    const std::vector<Case> cases {
        { Mode::logicalClock(-1), false, Mode::paused() },
        { Mode::logicalClock(-1), true, Mode::logicalClock(-1) },
        { Mode::primaryClock(2), false, Mode::primaryClock(2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RecordingTransportHost::text(c.destination));
        session = PlaybackTransportSession::create(host, Mode::paused(), [this] { ++stateChanges; });
        session->request(c.destination, anchorAt10, false);
        host->appDestinationIsActive = c.appStillMoving;
        forgetRecords();

        EXPECT_TRUE(session->recoverActiveHandoff());
        EXPECT_EQ(session->state(), PlaybackTransportState::stable(c.settled));
        EXPECT_EQ(host->calls, (Calls { "cancel #1", "reconcile " + RecordingTransportHost::text(c.settled) + " @10" }));
        EXPECT_EQ(stateChanges, 1);
    }
    EXPECT_FALSE(session->recoverActiveHandoff()); // stable now
}

// Cancelling can call back into the session. Here the hook settles it on paused, so the handoff is
// gone when the cancel returns. Recovery has to notice this and skip the reconcile, or it would
// overwrite the mode just settled.
TEST_F(TransportSession, RecoveryOfAHandoffThatCancellingEndedIsRefused)
{
    session->request(Mode::primaryClock(1), anchorAt10, false);
    host->during = [this](const std::string& call) {
        if (call.starts_with("cancel")) {
            session->settlePositionInterruption(Mode::paused());
        }
    };
    forgetRecords();

    EXPECT_FALSE(session->recover(token(1)));
    EXPECT_EQ(host->calls, (Calls { "cancel #1" }));
    EXPECT_EQ(session->state(), PlaybackTransportState::stable(Mode::paused()));
}

TEST_F(TransportSession, CancelsAndBookkeepingCallNoOtherHostOperation)
{
    session->cancelActiveHandoffEffects();
    EXPECT_TRUE(host->calls.empty());

    session->request(Mode::logicalClock(3), anchorAt10, false);
    const PlaybackTransportState inFlight = session->state();
    forgetRecords();
    session->cancelActiveHandoffEffects();
    // The token is passed on as given: generation 7 belongs to no handoff here and is cancelled
    // all the same.
    session->cancelEffects(token(7));
    EXPECT_EQ(host->calls, (Calls { "cancel #1", "cancel #7" }));
    EXPECT_EQ(session->state(), inFlight);
    EXPECT_EQ(stateChanges, 0);

    forgetRecords();
    // The handoff took generation 1, so this is 2. Taking the token and settling the interruption
    // report twice between them, and neither reaches the host.
    EXPECT_EQ(session->takeOperationToken(), token(2));
    EXPECT_EQ(session->transportGeneration(), TransportGeneration(2));
    session->settlePositionInterruption(Mode::primaryClock(3));
    EXPECT_EQ(session->state(), PlaybackTransportState::stable(Mode::primaryClock(3)));
    EXPECT_EQ(stateChanges, 2);
    EXPECT_TRUE(host->calls.empty());
}

// The state is set before the host is called and must not be written again afterwards, or a step
// taken by the host inside the call would be lost. The copy is made before that step, so it still
// shows relinquishingSource.
TEST_F(TransportSession, HostSeesTheNewStateAndMayMoveTheHandoffOnBeforeTheRequestReturns)
{
    std::optional<PlaybackTransportState> seen;
    host->during = [&](const std::string& call) {
        if (call.starts_with("beginEngine")) {
            seen = session->state();
            session->preparationBegan(handoffToken());
        }
    };
    session->request(Mode::primaryClock(1), anchorAt10, false);

    ASSERT_TRUE(seen && seen->handoff());
    EXPECT_EQ(seen->handoff()->phase(), Phase::relinquishingSource);
    EXPECT_EQ(session->state().handoff()->phase(), Phase::preparingDestination);
}

// The session does not keep its host alive, so dropping the fixture's pointer destroys it.
// Requests and recovery still change the state. With no host to ask, recovery keeps
// logicalClock(-1), where a host that answers no would have led to paused.
TEST_F(TransportSession, AReleasedHostTurnsEffectsIntoNothingWhileTheStateMovesOn)
{
    const std::weak_ptr<RecordingTransportHost> watched = host;
    host.reset();
    ASSERT_TRUE(watched.expired());
    EXPECT_EQ(session->host(), nullptr);

    session->request(Mode::logicalClock(-1), anchorAt10, true);
    EXPECT_TRUE(session->state().handoff());
    EXPECT_EQ(stateChanges, 1);
    EXPECT_TRUE(session->recover(token(1)));
    EXPECT_EQ(session->state(), PlaybackTransportState::stable(Mode::logicalClock(-1)));
}

} // namespace
} // namespace orvan
