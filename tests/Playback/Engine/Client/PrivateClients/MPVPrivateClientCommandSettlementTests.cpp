// One command on a private client against the scripted engine: what settles
// it, what is someone else's, and how an abandoned or endless wait ends.
#include "DecoderTestSupport.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClientCommandSettlement.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "PrivateClientScript.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace orvan::test {
namespace {

using Command = MPVPrivateClientCommandSettlement::Command;
using Strings = std::vector<std::string>;

// Runs one command at a time on a private client while PrivateClientScript plays the engine and
// ManualClock supplies the time. Tests steer a run through onSubmit, which returns the events that
// answer a submission, and onCall, which sees the calls made to the engine and can queue events or
// supersede the operation in the middle of a wait. Durations are therefore simulated seconds, read
// from the same clock that the settlement uses.
class PrivateClientSettlement : public ::testing::Test {
protected:
    // The boundary is null when the command gave no confirmed answer. The client pointer serves
    // only as an identity to look up later, since the client object has left its scope by the time
    // a test sees it, so it must not be used for calls.
    struct Outcome {
        std::shared_ptr<MPVNativeCommandBoundary> boundary;
        mpv_handle* client = nullptr;
        double endedAt = 0;
    };

    // Runs the command on a fresh private client; `prepare` may queue events
    // on that client before the command starts.
    Outcome run(Command command, const std::function<void(mpv_handle*)>& prepare = {})
    {
        // Client, wait and clock reading all happen on the domain's queue, and sync returns only
        // when they are done, so tests can inspect the result without further waiting.
        return domain->queue().sync([&] {
            MPVPrivateClient client(engine, domain, engine.core(), "orvan-seek-capture");
            if (prepare)
                prepare(client.get());
            // A ticket already on the command wins; the factory only fills a gap, and it runs
            // after prepare so that it sees the domain as prepare left it.
            if (!command.ticket && commandTicket)
                command.ticket = commandTicket(*domain);
            // The lambda is the test for whether the operation is still wanted. It reads the flag
            // anew on each call, which lets a script supersede the command by clearing it halfway
            // through.
            auto boundary = settlement.commandAndWaitForRestart(command, client,
                { owner, [this] { return current.load(); } }, support);
            return Outcome { boundary, client.get(), clock.now() };
        });
    }

    // The target stays text so that a test can also pass one that is not a number.
    static Command seek(std::string target = "2.5", std::string mode = "absolute+exact")
    {
        return { .name = "seek", .arguments = { std::move(target), std::move(mode) }, .generation = 7 };
    }

    bool destroyed(mpv_handle* client) const
    {
        // Compares addresses only, so asking about a client that is already gone is fine.
        const auto handles = engine.destroyedHandles();
        return std::find(handles.begin(), handles.end(), client) != handles.end();
    }

    Strings submitted() const { return engine.transcript({ "commandAsync" }); }

    // Declaration order matters: the script, domain and settlement are built from the engine and
    // clock above them, and members are destroyed in reverse, so the engine and clock outlive
    // their users.
    FakeMPVClientAPI engine;
    ManualClock clock { 100 };
    PrivateClientScript script { engine, clock };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    MPVPrivateClientCommandSettlement settlement { engine, domain, clock };
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::atomic<bool> current { true };
    // The default stands for a stock engine. Setting revocableSeeks switches seeks to the
    // framework's own command.
    MPVSeekCommandSupport support {};
    std::function<MPVDecoderTicket(MPVDecoderExecutionDomain&)> commandTicket;
};

TEST_F(PrivateClientSettlement, StockSeekSettlesOnItsOwnReplySeekAndRestart)
{
    // With no onSubmit set, the script's default answers settle the command.
    const auto outcome = run(seek());
    ASSERT_NE(outcome.boundary, nullptr);
    EXPECT_EQ(outcome.boundary->result(), std::optional<bool>(true));
    EXPECT_EQ(outcome.boundary->requestID(), settlement.transitionRequestID());
    EXPECT_EQ(submitted(), (Strings { "commandAsync seek 2.5 absolute+exact" }));
    EXPECT_TRUE(destroyed(outcome.client)) << "a settled command's client goes with its request";
    EXPECT_TRUE(engine.calls("abortAsyncCommand").empty());
}

TEST_F(PrivateClientSettlement, EventsLeftOnTheClientAndOtherClientsSeeksDoNotSettleIt)
{
    // A restart left over from earlier use of the client, then another
    // client's seek and restart that land after submission but before this
    // command's reply: none of them is this command's.
    int waitsAfterReply = 0;
    script.onSubmit = [](const auto& call) {
        return std::vector<FakeEvent> { engineEvent(MPV_EVENT_SEEK), engineEvent(MPV_EVENT_PLAYBACK_RESTART),
            replyEvent(call.replyUserData) };
    };
    script.onCall = [&](const auto& call) {
        // Counts waits on the private client alone, leaving out the core handle. Five events are
        // queued up front, two by prepare and three by onSubmit, so the tenth wait comes after
        // they have all been taken. Only then does the seek that belongs to this command appear,
        // and settling on an earlier event would leave the count below ten.
        if (call.function == "waitEvent" && call.handle != engine.core() && ++waitsAfterReply == 10) {
            engine.queueEvent(call.handle, engineEvent(MPV_EVENT_SEEK));
            engine.queueEvent(call.handle, engineEvent(MPV_EVENT_PLAYBACK_RESTART));
        }
    };
    const auto outcome = run(seek(), [&](mpv_handle* client) {
        engine.queueEvent(client, engineEvent(MPV_EVENT_SEEK));
        engine.queueEvent(client, engineEvent(MPV_EVENT_PLAYBACK_RESTART));
    });
    ASSERT_NE(outcome.boundary, nullptr);
    EXPECT_EQ(outcome.boundary->result(), std::optional<bool>(true));
    EXPECT_GE(waitsAfterReply, 10) << "settled before its own seek";
}

TEST_F(PrivateClientSettlement, FrameworkSeekSettlesWhateverTheOrderOfItsReply)
{
    support.revocableSeeks = true;
    script.onSubmit = [](const auto& call) {
        // Here the reply comes last, an order that would not settle a stock seek. The framework's
        // reply carries the position it reached, and that 2.48, not the requested 2.5, becomes the
        // confirmed goal.
        return std::vector<FakeEvent> { engineEvent(MPV_EVENT_SEEK), engineEvent(MPV_EVENT_PLAYBACK_RESTART),
            replyEvent(call.replyUserData, 0, 2.48) };
    };
    const auto outcome = run(seek());
    ASSERT_NE(outcome.boundary, nullptr);
    EXPECT_EQ(outcome.boundary->confirmedScrubGoal(), std::optional<double>(2.48));
    EXPECT_EQ(submitted(), (Strings { "commandAsync orvan-seek 2.5 exact" }));
}

TEST_F(PrivateClientSettlement, RefusalsRetirementsAndEndsAnswerNothingAndKeepNothing)
{
    struct Case {
        const char* what;
        bool revocable;
        std::function<std::vector<FakeEvent>(std::uint64_t)> events;
        const char* traced; // a record the case must leave, or null
    };
    const Case cases[] = {
        { "negative reply", false, [](auto id) { return std::vector<FakeEvent> { replyEvent(id, MPV_ERROR_COMMAND) }; }, nullptr },
        { "negative reply while seeking, then the restart", true,
            [](auto id) {
                // The refusal arrives between the seek and its restart, so a seek already seen
                // must not turn the later restart into a success.
                return std::vector<FakeEvent> { engineEvent(MPV_EVENT_SEEK), replyEvent(id, MPV_ERROR_COMMAND),
                    engineEvent(MPV_EVENT_PLAYBACK_RESTART) };
            },
            nullptr },
        { "retired by the framework", true,
            [](auto id) { return std::vector<FakeEvent> { replyEvent(id, 0, std::string("orvan-seek-retired")) }; },
            "frame.seekRetired" },
        { "end of file", false, [](auto) { return std::vector<FakeEvent> { engineEvent(MPV_EVENT_END_FILE) }; }, nullptr },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        support.revocableSeeks = entry.revocable;
        script.onSubmit = [&](const auto& call) { return entry.events(call.replyUserData); };
        TraceCapture trace;
        // The clock runs on across cases, so each one measures from its own start.
        const double start = clock.now();
        const auto outcome = run(seek());
        EXPECT_EQ(outcome.boundary, nullptr);
        EXPECT_LT(outcome.endedAt - start, 1.0) << "ended by the engine, not by a deadline";
        // True means that no unsettled command is left for a later one to wait on. All cases share
        // one domain, so a leftover would also disturb the next case.
        EXPECT_TRUE(domain->queue().sync([&] { return domain->resolvePredecessor(); }));
        if (entry.traced) {
            EXPECT_EQ(trace.stop({ entry.traced }).size(), 1u);
        }
    }
}

TEST_F(PrivateClientSettlement, LostEvidenceIsHandedToTheDomainWithItsClient)
{
    std::optional<Uuid> told;
    // The handler gives the identity under which the domain keeps the boundary, and the test uses
    // it to ask for that boundary below.
    domain->setEvidenceLossHandler([&](const Uuid& identity) { told = identity; });
    // After a queue overflow events have been dropped, so the missing reply or restart may have
    // been among them and the outcome can no longer be known.
    script.onSubmit = [](const auto&) { return std::vector<FakeEvent> { engineEvent(MPV_EVENT_QUEUE_OVERFLOW) }; };
    TraceCapture trace;
    const auto revisionBefore = domain->observationRevision();
    const auto outcome = run(seek());

    EXPECT_EQ(outcome.boundary, nullptr);
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(domain->retainsBoundary(*told));
    // Two steps are expected, so a rise of just one, from 10 to 11 for example, would mean that
    // the retention went unannounced.
    EXPECT_GT(domain->observationRevision(), revisionBefore + 1) << "the command boundary, then the retention";
    EXPECT_FALSE(destroyed(outcome.client)) << "kept with the boundary until the next media boundary";
    const auto records = trace.stop({ "frame.commandEvidenceLost" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.at("predecessorRetained"), PlaybackTraceValue(true));

    // Discarding the predecessor drops the kept boundary, and its client goes with it.
    domain->queue().sync([&] { domain->discardPredecessorOnQueue(); });
    EXPECT_TRUE(destroyed(outcome.client));
}

TEST_F(PrivateClientSettlement, AbandonedCommandIsAbortedAndGivenFiveSecondsToSettle)
{
    // The engine never answers; the operation is superseded on the third
    // look, and the wait keeps listening for the engine's own answer until
    // its deadline.
    script.onSubmit = [](const auto&) { return std::vector<FakeEvent> {}; };
    int waits = 0;
    double abandonedAt = 0;
    script.onCall = [&](const auto& call) {
        // The third wait falls after the submission, so the command is already with the engine and
        // has to be aborted instead of merely not sent.
        if (call.function == "waitEvent" && ++waits == 3) {
            current = false;
            abandonedAt = clock.now();
        }
    };
    TraceCapture trace;
    const auto outcome = run(seek());

    EXPECT_EQ(outcome.boundary, nullptr);
    EXPECT_EQ(engine.calls("abortAsyncCommand").size(), 1u) << "a stock command is aborted once";
    EXPECT_NEAR(outcome.endedAt - abandonedAt, 5.0, 0.11);
    EXPECT_EQ(trace.stop({ "frame.commandSettlementTimedOut" }).size(), 1u);
    // Unlike a refusal, a timeout proves nothing about what the engine did, so the command stays
    // behind as an unresolved predecessor.
    EXPECT_FALSE(domain->queue().sync([&] { return domain->resolvePredecessor(); }));
}

TEST_F(PrivateClientSettlement, CommandThatStaysWantedStillEndsAtTheCeiling)
{
    // A seek with neither reply nor restart keeps the command open. Since it is never superseded,
    // only the ceiling can end the wait, and no abort is sent.
    script.onSubmit = [](const auto&) { return std::vector<FakeEvent> { engineEvent(MPV_EVENT_SEEK) }; };
    const double start = clock.now();
    const auto outcome = run(seek());
    EXPECT_EQ(outcome.boundary, nullptr);
    EXPECT_NEAR(outcome.endedAt - start, MPVPrivateClientCommandSettlement::settlementCeiling, 0.11);
    EXPECT_TRUE(engine.calls("abortAsyncCommand").empty());
    EXPECT_FALSE(domain->queue().sync([&] { return domain->resolvePredecessor(); }));
}

TEST_F(PrivateClientSettlement, WantedCommandIsNotCutShortAndAbandonmentGetsItsFullDeadline)
{
    // The engine settles the command only after `settlesAfter` seconds; the
    // operation is superseded after `abandonedAfter` seconds, if at all.
    struct Case {
        double settlesAfter;
        std::optional<double> abandonedAfter;
        bool settled;
        double endsAfter; // from the abandonment when there is one
    };
    // In the abandoned cases 100.0 puts the engine's answer out of reach. The deadline counts from
    // the abandonment, not from the start: with the five seconds seen in the abandonment test,
    // giving up at 4.5 ends near 9.5 and giving up at 29.0 ends near 34.
    const Case cases[] = {
        { 12.0, std::nullopt, true, 12.0 }, // a slow exact seek the user still waits for
        { 100.0, 4.5, false, MPVPrivateClientCommandSettlement::settlementDeadline },
        { 100.0, 29.0, false, MPVPrivateClientCommandSettlement::settlementDeadline },
    };
    for (const auto& entry : cases) {
        // The previous case may have cleared the flag, and a command that starts out superseded is
        // never sent.
        current = true;
        // Kept so that the late answer can be built from the call really submitted. Until it is
        // set, onCall ignores the waits.
        std::optional<FakeMPVClientAPI::Call> submission;
        script.onSubmit = [&](const auto& call) {
            submission = call;
            return std::vector<FakeEvent> {};
        };
        const double start = clock.now();
        double abandonedAt = 0;
        bool answered = false;
        script.onCall = [&](const auto& call) {
            if (call.function != "waitEvent" || !submission)
                return;
            // The flag keeps the answer from being queued again on each later wait.
            if (!answered && clock.now() >= start + entry.settlesAfter) {
                answered = true;
                for (const auto& event : settlesLikeTheEngine(*submission))
                    engine.queueEvent(call.handle, event);
            }
            // Testing current as well records only the first wait past the limit; otherwise
            // abandonedAt would move on with the clock and the measured deadline would shrink.
            if (entry.abandonedAfter && current && clock.now() >= start + *entry.abandonedAfter) {
                current = false;
                abandonedAt = clock.now();
            }
        };
        const auto outcome = run(seek());
        EXPECT_EQ(outcome.boundary != nullptr, entry.settled) << entry.settlesAfter;
        const double from = entry.abandonedAfter ? abandonedAt : start;
        // The clock runs on by a wait's length per event taken.
        EXPECT_NEAR(outcome.endedAt - from, entry.endsAfter, 0.25) << entry.settlesAfter;
        // Clears what a timed-out case left behind, so the next one starts without a predecessor.
        domain->queue().sync([&] { domain->discardPredecessorOnQueue(); });
    }
}

TEST_F(PrivateClientSettlement, BackwardStepTheEngineIgnoresEndsSoonAfterItsReplyAndKeepsNothing)
{
    // The engine says yes and never seeks; the restart of someone else's
    // seek after the reply does not settle the step either.
    script.onSubmit = [](const auto& call) {
        // The reply alone looks like success, and the restart has no seek before it. Only a seek
        // after the reply would show that the step was taken.
        return std::vector<FakeEvent> { replyEvent(call.replyUserData), engineEvent(MPV_EVENT_PLAYBACK_RESTART) };
    };
    bool evidenceLost = false;
    domain->setEvidenceLossHandler([&](const Uuid&) { evidenceLost = true; });
    TraceCapture trace;
    const double start = clock.now();
    const auto outcome = run({ .name = "frame-back-step", .generation = 4 });

    EXPECT_EQ(outcome.boundary, nullptr);
    // The wait ends on the short step budget instead of the ceiling, and it counts as an ordinary
    // outcome: no loss is reported and no timeout is recorded.
    EXPECT_NEAR(outcome.endedAt - start, MPVPrivateClientCommandSettlement::ignoredStepBudget, 0.2);
    EXPECT_FALSE(evidenceLost);
    EXPECT_TRUE(domain->queue().sync([&] { return domain->resolvePredecessor(); }));
    EXPECT_TRUE(destroyed(outcome.client));
    EXPECT_TRUE(trace.stop({ "frame.commandSettlementTimedOut", "frame.commandEvidenceLost" }).empty());

    // A step the engine takes shows its seek after the reply and settles.
    script.onSubmit = settlesLikeTheEngine;
    // Running on the same domain also shows that the ignored step does not block the next one.
    EXPECT_NE(run({ .name = "frame-back-step", .generation = 5 }).boundary, nullptr);
}

TEST_F(PrivateClientSettlement, SupersededCommandThatTheEngineStillSettlesAnswersNothing)
{
    support.revocableSeeks = true;
    script.onSubmit = [](const auto&) { return std::vector<FakeEvent> {}; };
    int waits = 0;
    script.onCall = [&](const auto& call) {
        if (call.function != "waitEvent" || call.handle == engine.core())
            return;
        // Here the domain is invalidated while current stays true, so this covers the other way in
        // which a command loses its claim.
        if (++waits == 3)
            domain->invalidate(); // any boundary, also from another thread
        // The answer comes three waits after the invalidation. The gap leaves room for repeated
        // aborts, and the late settlement then clears the command without handing out a boundary.
        if (waits == 6) {
            for (const auto& event : settlesLikeTheEngine({ "commandAsync", call.handle, { "orvan-seek" }, 1, 0 }))
                engine.queueEvent(call.handle, event);
        }
    };
    const auto outcome = run(seek());
    EXPECT_EQ(outcome.boundary, nullptr);
    EXPECT_GE(engine.calls("abortAsyncCommand").size(), 2u) << "a framework seek is aborted on every look";
    EXPECT_TRUE(domain->queue().sync([&] { return domain->resolvePredecessor(); })) << "settled, so nothing is kept";
}

TEST_F(PrivateClientSettlement, NothingIsSentOnceTheOperationIsSuperseded)
{
    // Cleared before the run, so the check ahead of submission has to catch it. Neither the engine
    // nor the trace may see the command.
    current = false;
    TraceCapture trace;
    EXPECT_EQ(run(seek()).boundary, nullptr);
    EXPECT_TRUE(submitted().empty());
    EXPECT_TRUE(trace.stop({ "frame.commandSubmitted" }).empty());
}

TEST_F(PrivateClientSettlement, OtherCommandsSettleOnReplyAndRestart)
{
    // No seek event is sent at all, so a command that is neither a seek nor a step must settle
    // without one. The receipt then holds the restart state.
    script.onSubmit = [](const auto& call) {
        return std::vector<FakeEvent> { engineEvent(MPV_EVENT_PLAYBACK_RESTART), replyEvent(call.replyUserData),
            engineEvent(MPV_EVENT_PLAYBACK_RESTART) };
    };
    const auto outcome = run({ .name = "set", .arguments = { "play-dir", "forward" }, .generation = 3 });
    ASSERT_NE(outcome.boundary, nullptr);
    EXPECT_TRUE(std::holds_alternative<MPVCommandBoundaryReceipt::Restart>(outcome.boundary->receipt().state()));
}

TEST_F(PrivateClientSettlement, SubmissionRecordCarriesTheRequestedPositionOfNumericSeeksOnly)
{
    struct Case {
        Command command;
        std::optional<double> requested;
    };
    // The seek to "later" is still submitted and recorded; only its position is empty. The step
    // has no target to parse.
    const Case cases[] = {
        { seek("12.5"), 12.5 },
        { seek("later"), std::nullopt },
        { { .name = "frame-back-step" }, std::nullopt },
    };
    for (const auto& entry : cases) {
        TraceCapture trace;
        run(entry.command);
        const auto records = trace.stop({ "frame.commandSubmitted" });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].requestedPosition, entry.requested) << entry.command.name;
        // The settlement's request ID is read after the run, so it belongs to the command just
        // submitted and not to an earlier case.
        EXPECT_EQ(records[0].requestID, std::optional<std::uint64_t>(settlement.transitionRequestID()));
        EXPECT_EQ(records[0].payload.at("result"), PlaybackTraceValue(0));
    }
}

} // namespace
} // namespace orvan::test
