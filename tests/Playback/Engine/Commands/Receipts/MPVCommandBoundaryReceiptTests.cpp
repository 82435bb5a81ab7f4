/*
 * Checks how the end of an engine command is proven from the events that follow it. A table feeds
 * event sequences to the receipt, a state machine that stays undecided until it has success,
 * failure or lost evidence. The later tests drive the native boundary, which turns libmpv events
 * into receipt events, drops replies to other requests and reads scrub goals and retirements out
 * of reply data. Event order matters throughout: a seek needs its own restart as well as a
 * positive reply, and an outcome once failed or lost stays so.
 */
#include "Playback/Engine/Commands/Receipts/MPVCommandBoundaryReceipt.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace orvan {
namespace {

using Receipt = MPVCommandBoundaryReceipt;
using Event = Receipt::Event;
using Kind = Event::Kind;
using Reason = Receipt::RecoveryReason;

// Zero is libmpv's success code and negative codes are errors, so the sign alone makes the second
// one a refusal.
const Event reply = Event::reply(0);
const Event refused = Event::reply(-4);
const Event seek = Event::of(Kind::seek);
const Event restart = Event::of(Kind::restart);

// An empty result means that the command is still undecided or that its evidence was lost; the
// lost field tells the two apart. The name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct ReceiptCase {
    const char* name;
    bool seekLike;
    std::vector<Event> events;
    std::optional<bool> result;
    std::optional<Reason> lost = std::nullopt;
    // This stays true after the awaited restart has arrived: it records that the refusal came
    // during a seek, not that the wait is still going on.
    bool awaitsRestartAfterFailure = false;
};

// GoogleTest finds this function by argument lookup and prints the case's name in failures, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const ReceiptCase& entry, std::ostream* out) { *out << entry.name; }

class CommandBoundaryReceipt : public ::testing::TestWithParam<ReceiptCase> { };

TEST_P(CommandBoundaryReceipt, SettlesOnlyOnTheEventsThatProveIt)
{
    const auto& entry = GetParam();
    Receipt receipt(entry.seekLike);
    // Only the state after the last event is compared, so sequences that differ by one event serve
    // as the intermediate checks.
    for (const auto& event : entry.events)
        receipt.observe(event);
    EXPECT_EQ(receipt.result(), entry.result);
    EXPECT_EQ(receipt.recoveryReason(), entry.lost);
    EXPECT_EQ(receipt.hasLostEvidence(), entry.lost.has_value());
    EXPECT_EQ(receipt.awaitsRestartAfterFailure(), entry.awaitsRestartAfterFailure);
}

// A restart counts only after a seek, and a new seek cancels the earlier restart but not the
// reply. So seek, restart, reply, seek is undecided again, and one more restart settles it without
// a second reply. A refusal in the middle of a seek is held until the restart, because the engine
// is still moving.
INSTANTIATE_TEST_SUITE_P(Transitions, CommandBoundaryReceipt,
    ::testing::Values(
        ReceiptCase { "SeekReplyFirst", true, { reply, seek, restart }, true },
        ReceiptCase { "SeekReplyLast", true, { seek, restart, reply }, true },
        ReceiptCase { "SeekWithoutReply", true, { seek, restart }, std::nullopt },
        ReceiptCase { "RestartBeforeAnySeekCountsForNothing", true, { restart, reply }, std::nullopt },
        ReceiptCase { "SecondSeekAfterRestartWaitsAgain", true, { seek, restart, reply, seek }, std::nullopt },
        ReceiptCase { "SecondSeekThenItsRestart", true, { seek, restart, reply, seek, restart }, true },
        ReceiptCase { "RefusedBeforeSeekingFailsAtOnce", true, { refused }, false },
        ReceiptCase { "RefusedAfterRestartFailsAtOnce", true, { seek, restart, refused }, false },
        ReceiptCase { "RefusedWhileSeekingWaitsForRestart", true, { seek, refused }, std::nullopt, std::nullopt, true },
        ReceiptCase { "RefusedWhileSeekingThenRestart", true, { seek, refused, restart }, false, std::nullopt, true },
        ReceiptCase { "RefusedTwiceWhileSeeking", true, { seek, refused, refused, restart }, false, std::nullopt, true },
        ReceiptCase { "RestartCommand", false, { restart, reply }, true },
        ReceiptCase { "RestartCommandIgnoresSeek", false, { seek, reply }, std::nullopt },
        ReceiptCase { "RestartCommandRefused", false, { restart, refused }, false },
        ReceiptCase { "RetiredSeek", true, { seek, Event::of(Kind::retired) }, false },
        ReceiptCase { "EndedCommand", false, { reply, Event::of(Kind::ended) }, false },
        ReceiptCase { "QueueOverflow", true, { seek, Event::of(Kind::evidenceLost) }, std::nullopt,
            Reason::queueOverflow },
        ReceiptCase { "SettlementExpired", false, { reply, Event::of(Kind::settlementExpired) }, std::nullopt,
            Reason::settlementTimedOut },
        ReceiptCase { "LostIsFinal", true, { Event::of(Kind::evidenceLost), seek, restart, reply }, std::nullopt,
            Reason::queueOverflow },
        ReceiptCase { "FailedIsFinal", true, { refused, Event::of(Kind::evidenceLost), seek, restart, reply }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandBoundaryRecoveryReason, RawTextsRoundTripAndNothingElseReads)
{
    EXPECT_EQ(Receipt::rawValue(Reason::queueOverflow), "queueOverflow");
    EXPECT_EQ(Receipt::rawValue(Reason::settlementTimedOut), "settlementTimedOut");
    EXPECT_EQ(Receipt::recoveryReason("settlementTimedOut"), Reason::settlementTimedOut);
    // Matching is by exact case, so a capital first letter is enough to make the text unknown.
    EXPECT_EQ(Receipt::recoveryReason("QueueOverflow"), std::nullopt);
    EXPECT_EQ(Receipt::recoveryReason(""), std::nullopt);
}

// Engine events of a private client, as the boundary sees them.
class NativeCommandBoundary : public ::testing::Test {
protected:
    static mpv_event event(mpv_event_id id) { return mpv_event { id, 0, 0, nullptr }; }

    // The event points into the fixture's single command member, so it must be observed before the
    // next reply is built, which overwrites that data.
    mpv_event commandReply(std::uint64_t id, int error, mpv_node result = {})
    {
        command = mpv_event_command { result };
        return mpv_event { MPV_EVENT_COMMAND_REPLY, error, id, &command };
    }

    static mpv_node number(double value)
    {
        mpv_node node {};
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value;
        return node;
    }

    static mpv_node text(const char* value)
    {
        mpv_node node {};
        node.format = MPV_FORMAT_STRING;
        // The node's field is a non-const pointer, hence the cast. The text is a string literal in
        // these tests and must be neither changed nor freed.
        node.u.string = const_cast<char*>(value);
        return node;
    }

    // Only the address is used, as an identity to compare. It is no real handle and must not be
    // passed to libmpv.
    mpv_handle* client = reinterpret_cast<mpv_handle*>(&clientStorage);
    int clientStorage = 0;
    mpv_event_command command {};
};

TEST_F(NativeCommandBoundary, SettlesFromItsOwnClientsEventsOnly)
{
    MPVNativeCommandBoundary boundary(client, 9, true, false);
    EXPECT_FALSE(boundary.observe(event(MPV_EVENT_SEEK)));
    boundary.observe(event(MPV_EVENT_PLAYBACK_RESTART));
    // Seek and restart have been seen by now, so a reply for 8 wrongly taken as one for 9 would
    // settle the command here.
    boundary.observe(commandReply(8, 0));
    EXPECT_EQ(boundary.result(), std::nullopt) << "a reply to another request";
    boundary.observe(event(MPV_EVENT_PROPERTY_CHANGE));
    boundary.observe(commandReply(9, 0));
    EXPECT_EQ(boundary.result(), std::optional<bool>(true));
    EXPECT_EQ(boundary.client(), client);
    EXPECT_EQ(boundary.requestID(), 9u);
}

TEST_F(NativeCommandBoundary, EngineEventsMapToReceiptEvents)
{
    // The boundary for a command that is not a seek fails when the file ends or the engine shuts
    // down, since no restart can follow.
    MPVNativeCommandBoundary ended(client, 1, false, false);
    ended.observe(event(MPV_EVENT_END_FILE));
    EXPECT_EQ(ended.result(), std::optional<bool>(false));

    MPVNativeCommandBoundary shutDown(client, 1, false, false);
    shutDown.observe(event(MPV_EVENT_SHUTDOWN));
    EXPECT_EQ(shutDown.result(), std::optional<bool>(false));

    // An overflow means that events were dropped, so the outcome is unknown. It is recorded as
    // lost evidence and not as a failure.
    MPVNativeCommandBoundary overflowed(client, 1, true, true);
    overflowed.observe(event(MPV_EVENT_QUEUE_OVERFLOW));
    EXPECT_EQ(overflowed.recoveryReason(), std::optional<Reason>(Reason::queueOverflow));
}

TEST_F(NativeCommandBoundary, ScrubGoalIsReportedOnlyOnceTheSeekSucceeded)
{
    MPVNativeCommandBoundary boundary(client, 4, true, true);
    boundary.observe(event(MPV_EVENT_SEEK));
    // The goal arrives before the restart. It can be read from the reply at once, but it counts as
    // confirmed only when the seek has settled, because the picture may not be there yet.
    EXPECT_FALSE(boundary.observe(commandReply(4, 0, number(12.04))));
    EXPECT_EQ(boundary.scrubGoalInReply(), std::optional<double>(12.04));
    EXPECT_EQ(boundary.confirmedScrubGoal(), std::nullopt) << "not settled yet";
    boundary.observe(event(MPV_EVENT_PLAYBACK_RESTART));
    EXPECT_EQ(boundary.confirmedScrubGoal(), std::optional<double>(12.04));
}

TEST_F(NativeCommandBoundary, NonFiniteGoalsAreNotGoals)
{
    for (double goal : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        MPVNativeCommandBoundary boundary(client, 4, true, true);
        boundary.observe(commandReply(4, 0, number(goal)));
        EXPECT_EQ(boundary.scrubGoalInReply(), std::nullopt);
        // The reply still counts as received although its goal is unusable. If the whole reply
        // were dropped, the seek could not settle.
        EXPECT_TRUE(std::get<Receipt::Seek>(boundary.receipt().state()).settlement.replyObserved);
    }
}

TEST_F(NativeCommandBoundary, RetirementIsRecognisedOnlyForTheFrameworksOwnSeeks)
{
    // The last argument enables the recognition of retirements. With it the text in the reply ends
    // the seek as failed and observe() returns true, although the error code reports success.
    MPVNativeCommandBoundary retirable(client, 2, true, true);
    EXPECT_TRUE(retirable.observe(commandReply(2, 0, text("orvan-seek-retired"))));
    EXPECT_EQ(retirable.result(), std::optional<bool>(false));

    MPVNativeCommandBoundary stock(client, 2, true, false);
    EXPECT_FALSE(stock.observe(commandReply(2, 0, text("orvan-seek-retired"))));
    EXPECT_EQ(std::get<Receipt::Seek>(stock.receipt().state()).settlement,
        (MPVSeekSettlement { MPVSeekSettlement::Pipeline::awaitingSeek, true }))
        << "an ordinary positive reply";

    MPVNativeCommandBoundary refusedRetirement(client, 2, true, true);
    // The error code is looked at before the text, so a negative reply remains a refusal whatever
    // data it carries.
    refusedRetirement.observe(commandReply(2, -1, text("orvan-seek-retired")));
    EXPECT_EQ(refusedRetirement.result(), std::optional<bool>(false)) << "a refusal before seeking, not a retirement";
}

TEST_F(NativeCommandBoundary, RetirementLeavesLostEvidenceLost)
{
    MPVNativeCommandBoundary boundary(client, 2, true, true);
    boundary.observe(event(MPV_EVENT_QUEUE_OVERFLOW));
    // observe() still reports the retirement to its caller, but the receipt does not turn from
    // lost to failed, since events dropped earlier cannot be recovered.
    EXPECT_TRUE(boundary.observe(commandReply(2, 0, text("orvan-seek-retired"))));
    EXPECT_TRUE(boundary.hasLostEvidence());
}

} // namespace
} // namespace orvan
