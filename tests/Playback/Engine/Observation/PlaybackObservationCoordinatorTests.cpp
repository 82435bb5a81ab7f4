// Single-flight observation gates and the coordinator that delivers polled
// readings only while they still belong to the state that asked for them.
#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::FakeMPVClientAPI;

class FakeHost final : public PlaybackObservationHost {
public:
    explicit FakeHost(std::shared_ptr<MPVDecoderExecutionDomain> domain)
        : domain_(std::move(domain))
    {
    }

    // Stamps the domain's live revision on a copy of the context at each call. A test can
    // therefore move the scope just by calling invalidate() on the domain, and a revision written
    // into the context field has no effect.
    PlaybackObservationContext playbackObservationContext() const override
    {
        auto current = context;
        current.scope.decoderRevision = domain_->observationRevision();
        return current;
    }
    void playbackObservationReceived(const MPVPlaybackObservation&, bool telemetryOnly) override
    {
        periodic.push_back(telemetryOnly);
        ++*deliveries;
    }
    void publicationObservationReceived(const MPVPlaybackObservation&, std::uint64_t serial,
        const FramePublicationOrigin&) override
    {
        publications.push_back(serial);
        ++*deliveries;
    }
    void mediaLoadObservationReceived(const MPVPlaybackObservation&, const std::string& trigger) override
    {
        mediaLoads.push_back(trigger);
        ++*deliveries;
    }

    // Starts out accepting reports and preparing a load, so a test needs to change only the one
    // field whose refusal it wants to see.
    PlaybackObservationContext context {
        .scope = { .media = MediaSessionID(Uuid::random()), .state = InternalPlaybackState::engineDriven(1) },
        .canAcceptReports = true,
        .preparingMediaLoad = true,
    };
    std::vector<bool> periodic;
    std::vector<std::uint64_t> publications;
    std::vector<std::string> mediaLoads;
    // Every reading handed over, counted where it outlives the host.
    std::shared_ptr<int> deliveries = std::make_shared<int>(0);

private:
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
};

class FakePublications final : public PlaybackObservationFramePublications {
public:
    // A serial without an entry has no origin, which is how a test asks for a publication that is
    // unknown.
    std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const override
    {
        auto found = origins.find(serial);
        return found == origins.end() ? std::nullopt : std::optional(found->second);
    }
    // Refuses a reused serial before writing, so a refusal leaves no position behind and
    // sampledPosition() goes on answering none for it.
    bool recordObservedPosition(double position, std::uint64_t serial, const FramePublicationOrigin&) override
    {
        if (reused.count(serial))
            return false;
        positions[serial] = position;
        return true;
    }
    std::uint64_t latestFramePublicationSerial() const override { return latest; }
    std::optional<double> sampledPosition(std::uint64_t serial) const override
    {
        auto found = positions.find(serial);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::uint64_t, FramePublicationOrigin> origins;
    std::map<std::uint64_t, double> positions;
    std::set<std::uint64_t> reused;
    std::uint64_t latest = 0;
};

class ObservationCoordinator : public ::testing::Test {
protected:
    // The coordinator already exists here, built by the member initializers, but it has asked for
    // nothing yet. The properties, the attached core and serial 1 must be in place before a test's
    // first request.
    void SetUp() override
    {
        engine.setProperty("time-pos", 2.0);
        engine.setProperty("pause", true);
        engine.setProperty("speed", 1.0);
        engine.setProperty("seeking", false);
        commands->attach(engine.core());
        publications->origins[1] = FramePublicationOrigin::unattributed();
        publications->latest = 1;
    }

    void drain() { test::drain(*domain); }

    // Parks the decoder queue on a task that waits for the returned promise, so that requests made
    // meanwhile pile up behind it and the test can change state before they run. Set the promise
    // before calling drain(), which otherwise waits on a queue that cannot move. A promise
    // destroyed unset also ends the wait.
    std::promise<void> blockQueue()
    {
        std::promise<void> release;
        domain->queue().async([ready = release.get_future().share()] { ready.wait(); });
        return release;
    }

    // Readings that reached the engine: each reads "time-pos" once.
    std::size_t reads() const { return engine.transcript({ "getPropertyDouble" }).size() - otherDoubleReads(); }
    // Subtracted by reads(), since a reading asks for other doubles besides the position. With
    // "time-pos" and "speed" in the transcript the total is 2, this gives 1, and one reading is
    // counted.
    std::size_t otherDoubleReads() const
    {
        std::size_t count = 0;
        for (const auto& line : engine.transcript({ "getPropertyDouble" }))
            count += line != "getPropertyDouble time-pos";
        return count;
    }

    // The order of these members matters: the domain and the command worker are built on the
    // engine, and the coordinator on all of the others. Destruction runs in reverse, so the
    // coordinator's handle is let go first and the engine goes last.
    FakeMPVClientAPI engine;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    std::shared_ptr<MPVCommandWorker> commands = MPVCommandWorker::create(domain, { .api = &engine });
    std::shared_ptr<FakeHost> hostHandle = std::make_shared<FakeHost>(domain);
    FakeHost& host = *hostHandle;
    std::shared_ptr<FakePublications> publications = std::make_shared<FakePublications>();
    std::shared_ptr<PlaybackObservationCoordinator> coordinator
        = PlaybackObservationCoordinator::create(hostHandle, commands, domain, publications);
};

// A request is matched by its id first and its scope second. A wrong id leaves the gate occupied,
// while the right id frees it even when completion is refused because the scope differs.
TEST(ObservationGate, AdmitsOneRequestAndRetiresItOnlyByItsOwnId)
{
    MPVPlaybackObservationGate gate;
    const MPVPlaybackObservationScope scope { .media = MediaSessionID(Uuid::random()), .state = InternalPlaybackState::appDriven(2) };
    const auto first = gate.begin(scope);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(gate.begin(scope), std::nullopt);

    // Copies the admitted request and changes only the id, so the refusal can come from nothing
    // but the id.
    auto stranger = *first;
    stranger.id = Uuid::random();
    EXPECT_FALSE(gate.complete(stranger, scope));
    EXPECT_TRUE(gate.contains(*first));

    auto moved = scope;
    moved.precedingPause = false; // none against false
    EXPECT_FALSE(gate.complete(*first, moved));
    EXPECT_EQ(gate.pending(), std::nullopt) << "retired even though the scope moved";

    // After a cancel the old request can no longer complete, though its id and scope are
    // unchanged, and the gate is open to the next one.
    const auto second = gate.begin(scope);
    gate.cancel();
    EXPECT_FALSE(gate.complete(*second, scope));
    EXPECT_TRUE(gate.begin(scope).has_value());
}

// The second request arrives while the first holds the gate and is dropped, not queued: one read
// is made, and the delivery carries the first request's true. Once that reading has been delivered
// the gate is free, so the third request goes through.
TEST_F(ObservationCoordinator, PeriodicReadingsAreSingleFlight)
{
    coordinator->requestPlayback(true, false, false, false);
    coordinator->requestPlayback(false, false, false, false);
    drain();
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(host.periodic, (std::vector<bool> { true }));

    coordinator->requestPlayback(false, false, false, false);
    drain();
    EXPECT_EQ(host.periodic, (std::vector<bool> { true, false }));
}

// Both reads are waiting in the queue when it is released. The first finds its request cancelled
// and stops, so only the second, with telemetryOnly false, reads the position and is delivered.
TEST_F(ObservationCoordinator, CancelDropsTheReadInFlightAndAdmitsTheNextAtOnce)
{
    auto release = blockQueue();
    coordinator->requestPlayback(true, false, false, false);
    coordinator->cancel();
    coordinator->requestPlayback(false, false, false, false);
    release.set_value();
    drain();
    EXPECT_EQ(host.periodic, (std::vector<bool> { false }));
    EXPECT_EQ(reads(), 1u) << "the cancelled read stopped before the engine";
}

// One request of each kind is in flight when the host is destroyed, so each delivery path has to
// cope with a host that is gone.
TEST_F(ObservationCoordinator, ReadingsInFlightWhenTheHostGoesAwayDeliverNothing)
{
    auto departing = std::make_shared<FakeHost>(domain);
    const auto deliveries = departing->deliveries;
    const auto observing = PlaybackObservationCoordinator::create(departing, commands, domain, publications);
    auto release = blockQueue();
    observing->requestPlayback(false, false, false, false);
    observing->requestPublication(1);
    observing->requestMediaLoadReadiness("fileLoaded");
    // The test holds the only other strong handle, so the weak pointer expires on reset only if
    // neither the coordinator nor its queued reads keep the host alive.
    const std::weak_ptr<FakeHost> watched = departing;
    departing.reset();
    ASSERT_TRUE(watched.expired()) << "the coordinator does not keep its host";
    release.set_value();
    drain();
    EXPECT_EQ(*deliveries, 0);
    EXPECT_TRUE(publications->positions.empty()) << "nothing recorded for a host that is gone";

    observing->requestPlayback(false, false, false, false);
    drain();
    // The three reads already in flight still reach the engine and only their results are dropped.
    // The request made afterwards adds none, so the count stays at 3.
    EXPECT_EQ(reads(), 3u) << "nothing more is asked for once the host is gone";
}

// The queue is held so that each change falls between the request and its read. Afterwards nothing
// may have been delivered and the gate must be empty, or later periodic requests would be refused.
TEST_F(ObservationCoordinator, ReadingForAMovedStateIsDroppedAndTheGateFreed)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The preceding position stays at 3.0 for the later rows, which does no harm because each
    // request takes its scope afresh. Refused reports are different: they would spoil the next
    // row, so the loop turns them back on.
    const Case cases[] = {
        { "position seen meanwhile", [&] { host.context.scope.precedingPosition = 3.0; } },
        { "reports refused", [&] { host.context.canAcceptReports = false; } },
        { "decoder moved", [&] { domain->invalidate(); } },
    };
    for (const auto& entry : cases) {
        auto release = blockQueue();
        coordinator->requestPlayback(false, false, false, false);
        entry.change();
        release.set_value();
        drain();
        EXPECT_TRUE(host.periodic.empty()) << entry.what;
        EXPECT_EQ(coordinator->periodicGate().pending(), std::nullopt) << entry.what;
        host.context.canAcceptReports = true;
    }
}

// The plain second request yields to the one in flight, while the third, passing true, takes its
// place. Only the third trigger is reported.
TEST_F(ObservationCoordinator, SupersedingLoadReadReplacesTheOneInFlight)
{
    auto release = blockQueue();
    coordinator->requestMediaLoadReadiness("fileLoaded");
    coordinator->requestMediaLoadReadiness("renderUpdate");
    coordinator->requestMediaLoadReadiness("playbackRestart", true);
    release.set_value();
    drain();
    EXPECT_EQ(host.mediaLoads, (std::vector<std::string> { "playbackRestart" }));
    // The flags read are "seeking", "pause" and "seeking" again. A second full reading would bring
    // the count to 6.
    EXPECT_EQ(engine.transcript({ "getPropertyFlag" }).size(), 3u) << "one reading: seeking around the position, and the pause";
}

// Three changes are made while a read waits. A new pause generation within the same media leads to
// another read under the trigger "readInvalidated"; new media or a load no longer being prepared
// leads to none.
TEST_F(ObservationCoordinator, LoadReadOfAMovedScopeAsksAgainForTheSameMediaOnly)
{
    auto release = blockQueue();
    coordinator->requestMediaLoadReadiness("firstVideoFrame");
    host.context.scope.pauseGeneration = 4;
    release.set_value();
    drain();
    EXPECT_TRUE(host.mediaLoads.empty());
    // The first drain runs the outdated read, which queues its successor; the second lets that
    // successor finish. The later parts drain twice as well, so that an unwanted follow-up would
    // have time to show.
    drain();
    EXPECT_EQ(host.mediaLoads, (std::vector<std::string> { "readInvalidated" }));

    release = blockQueue();
    coordinator->requestMediaLoadReadiness("firstVideoFrame");
    host.context.scope.media = MediaSessionID(Uuid::random());
    release.set_value();
    drain();
    drain();
    EXPECT_EQ(host.mediaLoads.size(), 1u) << "another media session's load asks nothing";

    release = blockQueue();
    coordinator->requestMediaLoadReadiness("renderUpdate");
    host.context.preparingMediaLoad = false;
    release.set_value();
    drain();
    drain();
    EXPECT_EQ(host.mediaLoads.size(), 1u) << "a load no longer prepared is dropped without a follow-up";
}

// Serial 1 has an origin but no position, so the reading supplies one: the 2.0 set up in the
// engine. Serial 2 brings its own evidence and serial 99 has no origin, so neither costs a read.
TEST_F(ObservationCoordinator, PublicationReadingPlacesThePositionOfItsSerial)
{
    coordinator->requestPublication(1);
    drain();
    EXPECT_EQ(host.publications, (std::vector<std::uint64_t> { 1 }));
    EXPECT_EQ(publications->positions[1], 2.0);

    // A capture carries its position in its evidence; a reused slot has none.
    const MPVDecoderFrameEvidence evidence { .ticket = MPVDecoderTicket(domain, 0),
        .command = MPVDecoderFrameEvidence::Seek { 1.0, true } };
    publications->origins[2] = FramePublicationOrigin::decoderBoundaryCapture(
        { CausalFramePublicationProvenance::mediaLoad(host.context.scope.media), evidence });
    // Compares with a count taken beforehand because the reading for serial 1 has already been
    // counted.
    const auto before = reads();
    coordinator->requestPublication(2);
    coordinator->requestPublication(99);
    drain();
    EXPECT_EQ(reads(), before);
}

// The position read for serial 1 is refused when it comes to be recorded, so the host hears
// nothing of serial 1. A follow-up, run by the second drain, reads again for serial 3, the latest
// one still without a position.
TEST_F(ObservationCoordinator, ReusedSlotHandsTheReadingToTheLatestUnplacedSerial)
{
    publications->reused = { 1 };
    publications->origins[3] = FramePublicationOrigin::unattributed();
    publications->latest = 3;
    coordinator->requestPublication(1);
    drain();
    drain();
    EXPECT_EQ(host.publications, (std::vector<std::uint64_t> { 3 }));

    const auto before = reads();
    coordinator->requestCurrentPublication();
    drain();
    EXPECT_EQ(reads(), before) << "the latest serial is placed already";

    // NaN leaves serial 4 without a position, the same condition that led to a follow-up above.
    // Here the count must rise by exactly one, since asking again for as long as the serial is
    // unplaced would never end.
    engine.setProperty("time-pos", std::numeric_limits<double>::quiet_NaN());
    publications->origins[4] = FramePublicationOrigin::unattributed();
    publications->latest = 4;
    coordinator->requestCurrentPublication();
    drain();
    drain();
    EXPECT_EQ(host.publications.size(), 1u) << "a position that is no number places nothing";
    EXPECT_EQ(reads(), before + 1) << "and asks for nothing more";
}

} // namespace
} // namespace orvan
