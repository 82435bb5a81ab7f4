/*
 * Checks how the decoder domain numbers its state with a revision and hands out tickets tied to
 * one domain and one revision. Beginning a command, mutating or invalidating moves the revision
 * on, which makes earlier tickets stale and keeps their bodies from running. A boundary that lost
 * its evidence is retained and blocks native work until it is discarded, when its client handle is
 * destroyed. Begin, mutate, retain and resolve run on the domain's serial queue, while revision
 * reads and invalidation come straight from the test thread. Trace records and the fake engine's
 * list of destroyed handles show the outcome.
 */
#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace orvan {
namespace {

using test::FakeMPVClientAPI;
using test::TraceCapture;
using Event = MPVCommandBoundaryReceipt::Event;

// GoogleTest builds a new fixture for each test, so revisions and destroyed handles don't carry
// over.
class DecoderExecutionDomain : public ::testing::Test {
protected:
    // Runs the body on the domain's queue and waits for it, so its result and side effects are
    // ready on the next line. It goes through domain, so it can't be used once a test has reset or
    // moved that pointer.
    template <class Body>
    auto onQueue(Body&& body)
    {
        return domain->queue().sync(std::forward<Body>(body));
    }

    // Opens a command boundary, which advances the revision, and returns its ticket. A later
    // invalidate(owner) is matched against this owner.
    MPVDecoderTicket begin(const std::shared_ptr<const void>& owner)
    {
        return onQueue([&] { return domain->begin(owner); });
    }

    // Feeds the boundary a loss event so that it is ready for retainUnresolved. Its client comes
    // from the fake engine, which lets tests look for boundary->client() among the destroyed
    // handles.
    std::shared_ptr<MPVNativeCommandBoundary> lostBoundary(std::uint64_t requestID, Event::Kind loss = Event::Kind::evidenceLost)
    {
        auto boundary = std::make_shared<MPVNativeCommandBoundary>(engine.createClient(engine.core(), "orvan-seek"),
            requestID, true, false);
        boundary->observe(Event::of(loss));
        return boundary;
    }

    // Declared before domain because members are destroyed in reverse order: a domain that still
    // retains a client destroys it through this engine on its way out.
    FakeMPVClientAPI engine;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
};

TEST_F(DecoderExecutionDomain, OwnerScopedInvalidateWithdrawsOnlyItsOwnCommandBoundary)
{
    // Owners reach the domain as pointers to const void, so the numbers stored in them play no
    // part.
    auto worker = std::make_shared<int>(1);
    auto otherWorker = std::make_shared<int>(2);

    begin(worker);
    const auto afterBegin = domain->observationRevision();
    domain->invalidate(otherWorker);
    EXPECT_EQ(domain->observationRevision(), afterBegin) << "another owner's withdrawal";
    domain->invalidate(worker);
    EXPECT_EQ(domain->observationRevision(), afterBegin + 1);

    // Someone else's mutation cleared the owner: the worker's late withdrawal
    // must not disturb the revision that party advanced.
    begin(worker);
    onQueue([&] { domain->mutate([] {}); });
    const auto afterMutation = domain->observationRevision();
    domain->invalidate(worker);
    EXPECT_EQ(domain->observationRevision(), afterMutation);

    // A null owner counts as no owner, so these two calls add two although the mutation has
    // already cleared the worker.
    domain->invalidate();
    domain->invalidate(nullptr);
    EXPECT_EQ(domain->observationRevision(), afterMutation + 2) << "without an owner it always advances";
}

TEST_F(DecoderExecutionDomain, PropertyPreservesImageOnlyForExactNamesAndPauseValues)
{
    struct Case {
        const char* name;
        const char* value;
        bool preserves;
    };
    // Matching is case-sensitive for names and values. For volume the value plays no part, even
    // when empty, while pause keeps the image for yes, true and 1 but not for no.
    const Case cases[] = {
        { "volume", "", true },
        { "volume", "80", true },
        { "mute", "yes", true },
        { "sub-margin-y-offset", "-12", true },
        { "pause", "yes", true },
        { "pause", "true", true },
        { "pause", "1", true },
        { "pause", "no", false },
        { "pause", "YES", false },
        { "pause", "", false },
        { "Volume", "80", false },
        { "speed", "1.0", false },
        { "sub-margin-y", "22", false },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MPVDecoderExecutionDomain::propertyPreservesImage(entry.name, entry.value), entry.preserves)
            << entry.name << "=" << entry.value;
    }

    // setProperty follows the same rule: the volume write runs its body and returns the 7 with the
    // revision unmoved, while pause=no adds one.
    const auto start = domain->observationRevision();
    EXPECT_EQ(onQueue([&] { return domain->setProperty("volume", "50", [] { return 7; }); }), 7);
    EXPECT_EQ(domain->observationRevision(), start);
    onQueue([&] { domain->setProperty("pause", "no", [] {}); });
    EXPECT_EQ(domain->observationRevision(), start + 1);
}

TEST_F(DecoderExecutionDomain, MutationMakesTicketsStaleBeforeTheEngineCallRuns)
{
    const auto ticket = begin(std::make_shared<int>(0));
    EXPECT_TRUE(ticket.isCurrent());
    bool staleDuringCall = false;
    // The ticket is read from inside the body, where the engine call would be. If the revision
    // moved only afterwards, work holding this ticket would still pass as current while the engine
    // was changing.
    onQueue([&] { domain->mutate([&] { staleDuringCall = !ticket.isCurrent(); }); });
    EXPECT_TRUE(staleDuringCall);
    EXPECT_FALSE(ticket.isCurrent());
    EXPECT_FALSE(domain->withCurrent(ticket, [] { ADD_FAILURE() << "stale ticket ran its body"; }));
}

TEST_F(DecoderExecutionDomain, ForeignTicketNeverRunsItsBodyEvenAtAnEqualRevision)
{
    // Two new domains with one begin each give tickets with the same revision number.
    auto other = MPVDecoderExecutionDomain::create(engine);
    const auto ownTicket = begin(nullptr);
    const auto foreignTicket = other->queue().sync([&] { return other->begin(nullptr); });
    // Without equal numbers the refusals below could come from a revision mismatch and would say
    // nothing about the domain check.
    ASSERT_EQ(ownTicket.revision(), foreignTicket.revision());

    EXPECT_EQ(domain->withCurrent(foreignTicket, [] { return 1; }), std::nullopt);
    EXPECT_FALSE(domain->isCurrent(foreignTicket));
    EXPECT_EQ(domain->withCurrent(ownTicket, [] { return 1; }), std::optional<int>(1));
    EXPECT_EQ(ownTicket.withCurrent([] { return 2; }), std::optional<int>(2));
    EXPECT_TRUE(ownTicket.belongs(domain.get()));
    EXPECT_FALSE(ownTicket.belongs(other.get()));
    EXPECT_FALSE(ownTicket.belongs(nullptr));
    EXPECT_FALSE(ownTicket == foreignTicket);
}

TEST_F(DecoderExecutionDomain, RetainedBoundaryRefusesNativeWorkUntilDiscarded)
{
    // Taken before the trace starts, so its decoder.commandBoundary record is not captured.
    const auto earlier = begin(std::make_shared<int>(0));
    auto boundary = lostBoundary(42);
    std::vector<Uuid> told;
    bool toldOnQueue = false;
    // Expected to run on the domain's queue within the sync call that retains the boundary, so
    // plain locals can be read once that call returns.
    domain->setEvidenceLossHandler([&](const Uuid& identity) {
        told.push_back(identity);
        toldOnQueue = domain->isOnQueue();
    });

    TraceCapture trace;
    onQueue([&] { domain->retainUnresolved(boundary); });
    const auto revision = domain->observationRevision();

    EXPECT_FALSE(earlier.isCurrent());
    EXPECT_EQ(revision, earlier.revision() + 1);
    EXPECT_EQ(told, std::vector<Uuid> { boundary->identity() });
    EXPECT_TRUE(toldOnQueue);
    EXPECT_TRUE(domain->retainsBoundary(boundary->identity()));
    EXPECT_FALSE(domain->retainsBoundary(Uuid::random()));
    // Asking twice shows that a refusal doesn't use up the boundary. The two calls match the two
    // frame.predecessorEvidenceLost records expected below.
    EXPECT_FALSE(onQueue([&] { return domain->resolvePredecessor(); }));
    EXPECT_FALSE(onQueue([&] { return domain->resolvePredecessor(); }));
    EXPECT_EQ(domain->ticketForSettledLoad(revision), std::nullopt) << "even for the current revision";

    // Discarding lifts the block without a new revision, so the settled-load request refused above
    // succeeds below with the same number.
    onQueue([&] { domain->discardPredecessorOnQueue(); });
    EXPECT_EQ(domain->observationRevision(), revision) << "a discard moves no revision";
    EXPECT_EQ(engine.destroyedHandles(), std::vector<mpv_handle*> { boundary->client() });
    EXPECT_FALSE(domain->retainsBoundary(boundary->identity()));
    EXPECT_TRUE(onQueue([&] { return domain->resolvePredecessor(); }));
    EXPECT_TRUE(domain->ticketForSettledLoad(revision).has_value());

    // Keeps the named records in order: index 1 is the loss, 2 and 3 are the refused calls and 4
    // is the discard.
    const auto records = trace.stop({ "decoder.mutationBoundary", "decoder.evidenceLost", "frame.predecessorEvidenceLost",
        "decoder.predecessorRetiredAtMediaBoundary" });
    ASSERT_EQ(test::names(records), (std::vector<std::string> { "decoder.mutationBoundary", "decoder.evidenceLost", "frame.predecessorEvidenceLost", "frame.predecessorEvidenceLost", "decoder.predecessorRetiredAtMediaBoundary" }));
    const auto& lost = records[1];
    EXPECT_EQ(lost.requestID, std::optional<std::uint64_t>(42));
    EXPECT_EQ(lost.payload.at("decoderCore"), PlaybackTraceValue(domain->identity().toString()));
    EXPECT_EQ(lost.payload.at("recoveryIdentity"), PlaybackTraceValue(boundary->identity().toString()));
    EXPECT_EQ(lost.payload.at("reason"), PlaybackTraceValue("queueOverflow"));
    EXPECT_EQ(records[2].requestID, std::optional<std::uint64_t>(42));
    EXPECT_TRUE(records[2].payload.empty());
    EXPECT_EQ(records[4].payload.at("evidenceLost"), PlaybackTraceValue(true));
    EXPECT_EQ(records[4].requestID, std::optional<std::uint64_t>(42));
}

TEST_F(DecoderExecutionDomain, DiscardWithNothingRetainedRecordsAndDestroysNothing)
{
    TraceCapture trace;
    onQueue([&] { domain->discardPredecessorOnQueue(); });
    domain->discardPredecessorAtMediaBoundary();
    // An empty sync block waits for work queued before it, so the capture isn't stopped ahead of
    // the discard.
    onQueue([] {});
    EXPECT_TRUE(trace.stop().empty());
    EXPECT_TRUE(engine.destroyedHandles().empty());
}

TEST_F(DecoderExecutionDomain, MediaBoundaryDiscardRunsBehindQueuedWork)
{
    // An expired settlement is retained and discarded in the same way as lost evidence.
    auto boundary = lostBoundary(3, Event::Kind::settlementExpired);
    onQueue([&] { domain->retainUnresolved(boundary); });
    domain->discardPredecessorAtMediaBoundary();
    // Lets the discard finish before the handles are compared.
    onQueue([] {});
    EXPECT_EQ(engine.destroyedHandles(), std::vector<mpv_handle*> { boundary->client() });
}

TEST_F(DecoderExecutionDomain, GoingAwayDestroysTheRetainedClient)
{
    auto boundary = lostBoundary(5);
    onQueue([&] { domain->retainUnresolved(boundary); });
    // The test still holds boundary, so the destroyed handle has to come from the domain's own
    // teardown and not from the boundary's last reference going away.
    domain.reset();
    EXPECT_EQ(engine.destroyedHandles(), std::vector<mpv_handle*> { boundary->client() });
}

TEST_F(DecoderExecutionDomain, LastHolderMayLetGoOnTheDomainQueue)
{
    auto boundary = lostBoundary(6);
    onQueue([&] { domain->retainUnresolved(boundary); });
    std::weak_ptr<MPVDecoderExecutionDomain> weak = domain;
    // Taken first, because the capture below moves domain out and leaves it null.
    SerialQueue& queue = domain->queue();
    // The queued task holds the only reference once the test lets go.
    queue.async([held = std::move(domain)]() mutable { held.reset(); });
    // A weak pointer expires before the destructor has done its work, so the wait also covers the
    // destroyed handle.
    test::runMainUntil([&] { return weak.expired() && !engine.destroyedHandles().empty(); });
    // Its queue stops on a thread of its own; nothing may touch the engine
    // once the test has ended it.
    MPVDecoderExecutionDomain::awaitQueuesLetGo();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(engine.destroyedHandles(), std::vector<mpv_handle*> { boundary->client() });
}

TEST_F(DecoderExecutionDomain, BoundaryRecordsNameTheCoreAndClampTheRevision)
{
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    // Starts one below the signed 64-bit maximum: begin reaches top, and the two invalidations
    // reach top + 1 and top + 2.
    domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {}, static_cast<std::uint64_t>(top) - 1);
    TraceCapture trace;
    begin(nullptr);
    domain->invalidate();
    domain->invalidate();
    const auto records = trace.stop();
    ASSERT_EQ(test::names(records), (std::vector<std::string> { "decoder.commandBoundary", "decoder.mutationBoundary", "decoder.mutationBoundary" }));
    EXPECT_EQ(records[0].payload.at("decoderBoundary"), PlaybackTraceValue(top));
    // The record stays at top while the domain's unsigned revision goes on to top + 2, so past
    // this point records can't be told apart by their number.
    EXPECT_EQ(records[2].payload.at("decoderBoundary"), PlaybackTraceValue(top)) << "a revision above the range";
    EXPECT_EQ(records[2].payload.at("decoderCore"), PlaybackTraceValue(domain->identity().toString()));
    EXPECT_EQ(domain->observationRevision(), static_cast<std::uint64_t>(top) + 2);
}

} // namespace
} // namespace orvan
