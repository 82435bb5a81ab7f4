/*
 * Drives the engine-driven startup through its decisions without a real engine: whether a
 * preserved pipeline plays on or the engine is restored first, and which evidence confirms the
 * start. A handoff either writes to the engine directly or leaves a preparation with the fake
 * command worker, which the test answers later through completePreparation. Observed positions and
 * published frames then supply the evidence. Effects on the host and engine go into one ordered
 * list and worker commands into another, so order is proven within a list but not between the two.
 * Host tokens count up from 10, so the first start of a test has generation 11.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"

#include "FakeMainViewPresentation.hpp"
#include "FakePlaybackCommanding.hpp"
#include "LoadedPlaybackCore.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Establishment = EngineDrivenMovement::Establishment;
using Source = EngineDrivenPipelineSource;

// The movement command worker, keeping each engine preparation until the
// test completes it.
class PreparingCommands final : public MPVPlaybackCommanding {
public:
    // One request as the startup made it. The completion is kept uncalled, so a test can change
    // rates, begin another start or invalidate the decoder domain before it answers.
    struct Preparation {
        std::uint64_t generation;
        double anchor;
        double speed;
        SeekCompletion completion;
    };

    void attach(mpv_handle*, MPVEngineDialect) override { }
    void detachAndWait() override { }
    void invalidate(std::uint64_t generation) override { calls.push_back("invalidate " + std::to_string(generation)); }
    void step(std::uint64_t, double, KeyboardNavigationDirection, double, StepCompletion) override { }
    // The call list gets the generation alone; anchor and speed stay in the stored request for
    // tests that look at them. Requests are stored in order of arrival, which is the index
    // completePreparation takes.
    void prepareEngineStartup(std::uint64_t generation, double anchor, double speed, SeekCompletion completion) override
    {
        calls.push_back("prepare " + std::to_string(generation));
        preparations.push_back({ generation, anchor, speed, std::move(completion) });
    }
    void resumePreparedPlayback(std::uint64_t generation) override
    {
        calls.push_back("resume " + std::to_string(generation));
    }
    void seekWithEvidence(std::uint64_t, double, bool, bool, SeekCompletion) override { }

    std::vector<Preparation> preparations;
    std::vector<std::string> calls;
};

// The engine controller as the startup sees it, and the engine it writes:
// every effect written down as one line, in order.
class RecordingStartupHost final : public EngineDrivenStartupHost, public EngineDrivenStartupEngine {
public:
    // With the counter starting at 10 the first token has generation 11, the number that appears
    // in expected lines such as "prepare 11" and "resume 11".
    TransportOperationToken engineStartupTakeToken() override
    {
        return TransportOperationToken(session, TransportGeneration(++generation));
    }
    bool engineStartupHasStableTransport() const override { return stableTransport; }
    std::optional<std::string> engineStartupDecoderConfiguration() const override { return configuration; }
    bool engineStartupCanHoldCurrentFrame() const override { return core->state().hasVideo(); }
    // Asking spends the lease whatever the answer is. It is granted for a forward rate and a known
    // decoder configuration equal to the host's own: with a lease and "no" on both sides, rate 1.5
    // gets true, while a second request gets false.
    bool engineStartupConsumeContinuation(double rate, const std::optional<std::string>& decoderConfiguration) override
    {
        const bool handed = lease && rate > 0 && decoderConfiguration && *decoderConfiguration == configuration;
        lease = false;
        return handed;
    }
    // Dropping the pipeline drops the lease with it, so a continuation cannot be granted for a
    // pipeline that no longer exists.
    void engineStartupInvalidatePipeline() override
    {
        movement->invalidatePipeline();
        lease = false;
        calls.push_back("invalidatePipeline");
    }
    // These three come from the engine interface, yet they write to the same list as the host
    // callbacks. That is what lets a test check that "awaiting" comes before "unpause".
    void setDirectionForward() override { calls.push_back("forward"); }
    // std::to_string prints six decimals, hence expected lines such as "speed 1.500000".
    void setSpeed(double rate) override { calls.push_back("speed " + std::to_string(rate)); }
    void setPaused(bool paused) override { calls.push_back(paused ? "pause" : "unpause"); }
    void engineStartupPreparationBegan(const TransportOperationToken&) override { calls.push_back("began"); }
    void engineStartupPreparationFailed(const TransportOperationToken&) override { calls.push_back("failed"); }
    void engineStartupAwaitingEvidence(const TransportOperationToken&) override { calls.push_back("awaiting"); }
    std::optional<double> engineStartupLatestTransportRate() const override { return latestRate; }
    // The confirmation is recorded but not passed to the movement. A test that needs confirmed
    // progress has to call acceptConfirmation itself.
    void engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation) override
    {
        confirmations.push_back(confirmation);
    }

    MediaSessionID session { Uuid::random() };
    std::uint64_t generation = 10;
    std::shared_ptr<PreparingCommands> commands = std::make_shared<PreparingCommands>();
    // The movement gets a command fake of its own, so whatever it sends does not show up in the
    // list the startup's commands are checked against.
    std::shared_ptr<EngineDrivenMovement> movement
        = std::make_shared<EngineDrivenMovement>(std::make_shared<test::FakePlaybackCommanding>());
    std::shared_ptr<test::FakeMainViewPresentation> view = std::make_shared<test::FakeMainViewPresentation>();
    std::string configuration = "no";
    std::shared_ptr<PlaybackCore> core = test::loadedVideoCore();
    bool stableTransport = false;
    bool lease = false;
    // Left empty unless a test sets it. When set, it replaces the handoff's rate at the moment a
    // restored engine resumes.
    std::optional<double> latestRate {};
    std::vector<std::string> calls;
    std::vector<EngineDrivenMovementConfirmation> confirmations;
};

// One object serves as both host and engine, which puts both kinds of effect in one list. The
// collaborators are taken from the host given here, so a test that replaces its host must make a
// new startup too.
std::shared_ptr<EngineDrivenStartup> makeStartup(const std::shared_ptr<RecordingStartupHost>& host)
{
    return std::make_shared<EngineDrivenStartup>(EngineDrivenStartup::Collaborators {
        .host = host,
        .core = host->core,
        .movement = host->movement,
        .presentation = host->view,
        .commands = host->commands,
        .engine = host,
    });
}

class EngineDrivenStartupTest : public ::testing::Test {
protected:
    TransportOperationToken nextToken() { return host->engineStartupTakeToken(); }

    // The target is always the primary clock; tests vary the source, rate and anchor. The default
    // anchor of 10 matches the paused pipeline and the settled seeks used below.
    PlaybackHandoff handoff(const TransportOperationToken& token, PlaybackTransportMode source, double rate = 1,
        double anchor = 10)
    {
        return PlaybackHandoff(token, source, PlaybackTransportMode::primaryClock(rate),
            PlaybackTransportAnchor { .position = anchor }, PlaybackHandoffPhase::relinquishingSource);
    }

    // A pause kept its pipeline at the anchor: everything a continuation needs.
    EngineDrivenStartupSnapshot pausedOnPreservedPipeline()
    {
        // The lineage has to be read after the fresh pipeline has begun, because preserving
        // requires the current lineage. The snapshot then repeats that lineage and the host's
        // configuration, so movement and snapshot agree and the pipeline may be reused.
        host->movement->beginFreshPipeline(host->configuration);
        const auto lineage = host->movement->pipelineLineageID();
        host->movement->preservePausedPipeline(10, lineage, observedConfiguration());
        return EngineDrivenStartupSnapshot {
            .source = Source::preservedPausedPipeline,
            .authoritativeLineageID = lineage,
            .currentRate = 1,
            .currentRegime = PlaybackMovementRegime::primaryClock,
            .decoderConfiguration = host->configuration,
            .canHoldCurrentFrame = true,
        };
    }
    // The observation carries the domain's revision as it is at this call. It counts as current
    // until the domain is invalidated.
    MPVDecoderConfigurationObservation observedConfiguration() const
    {
        return { host->configuration, domain, domain->observationRevision() };
    }
    // The ticket is stamped with the domain's revision now, not when the result is delivered. A
    // test can therefore build a result, invalidate the domain and hand over evidence that has
    // become outdated.
    MPVSeekResult settledSeek(double at) const
    {
        return MPVSeekResult::settled({ MPVDecoderTicket(domain, domain->observationRevision()), 1,
            MPVDecoderFrameEvidence::Seek { at, true }, true, at });
    }
    void completePreparation(std::size_t index, MPVSeekResult result)
    {
        // The completion is moved out of its entry, so a preparation can be answered once. The
        // entry itself stays, which keeps the indexes of later preparations unchanged.
        auto completion = std::move(host->commands->preparations.at(index).completion);
        completion(std::move(result));
        // Work the completion may have queued for this thread gets to run before the test looks at
        // the outcome.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    std::shared_ptr<RecordingStartupHost> host = std::make_shared<RecordingStartupHost>();
    std::shared_ptr<EngineDrivenStartup> startup = makeStartup(host);
};

TEST_F(EngineDrivenStartupTest, APausedPipelineWithItsLeasePlaysOnWithoutASeek)
{
    const auto snapshot = pausedOnPreservedPipeline();
    const auto lineage = host->movement->pipelineLineageID();
    // The snapshot alone is not enough to play on. The lease is the second condition, and the next
    // test shows what happens without it.
    host->lease = true;
    const auto token = nextToken();
    test::TraceCapture trace;
    startup->beginHandoff(handoff(token, PlaybackTransportMode::paused(), 1.5), snapshot, false);

    EXPECT_EQ(host->movement->startup().establishment(), Establishment::preservedPipeline);
    EXPECT_EQ(host->movement->pipelineLineageID(), lineage) << "the same pipeline plays on";
    EXPECT_FALSE(host->movement->preservedPipeline());
    // The start is already waiting for evidence when the engine is let go, so the first movement
    // cannot come before anything is listening for it.
    EXPECT_EQ(host->calls,
        (std::vector<std::string> { "began", "forward", "speed 1.500000", "awaiting", "unpause" }));
    // There is an invalidation for the new generation but no "prepare", which is the proof that no
    // seek was asked for.
    EXPECT_EQ(host->commands->calls, (std::vector<std::string> { "invalidate 11" }));
    EXPECT_EQ(host->view->owner, FramePresentationHoldOwner::engineDrivenTransition(token));
    // No restoration has to settle here, so the anchor is known at once.
    EXPECT_EQ(host->movement->startup().anchorPosition(), 10);

    const auto records = trace.stop({ "transport.engineStartupSelected" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, PlaybackTraceCategory::command);
    EXPECT_EQ(records[0].generationID, 11u);
    EXPECT_EQ(records[0].position, 10);
    EXPECT_EQ(records[0].payload,
        (PlaybackTracePayload {
            { "establishment", "preservedPipeline" },
            { "source", "preservedPausedPipeline" },
            { "sourcePauseHold", true },
            { "continuationAvailable", true },
            { "pipelineCompatible", true },
            { "startsAtLoadedBeginning", false },
        }));
}

TEST_F(EngineDrivenStartupTest, WithoutALeaseOrFromTheLogicalClockTheEngineIsRestoredFirst)
{
    struct Case {
        const char* name;
        bool lease;
        PlaybackTransportMode source;
    };
    const std::vector<Case> cases {
        { "no lease", false, PlaybackTransportMode::paused() },
        { "app-driven source", true, PlaybackTransportMode::logicalClock(-1) },
    };
    for (const Case& c : cases) {
        // A new host for each case restarts the token counter and empties the lists, so both cases
        // can expect generation 11.
        host = std::make_shared<RecordingStartupHost>();
        startup = makeStartup(host);
        const auto snapshot = pausedOnPreservedPipeline();
        // The pipeline itself is shown to be reusable first. The fresh establishment below must
        // then come from the missing lease or the logical clock source, not from an unsuitable
        // pipeline.
        ASSERT_TRUE(host->movement->pipelineCompatibility(snapshot, 1).mayReuse()) << c.name;
        host->lease = c.lease;
        const auto token = nextToken();
        startup->beginHandoff(handoff(token, c.source), snapshot, false);

        EXPECT_EQ(host->movement->startup().establishment(), Establishment::fresh) << c.name;
        // The old lineage is gone, and a new one does not begin until the preparation is answered.
        // The anchor is missing for the same reason, although 10 has already been requested from
        // the worker.
        EXPECT_EQ(host->movement->pipelineLineageID(), std::nullopt) << c.name;
        EXPECT_EQ(host->calls, (std::vector<std::string> { "invalidatePipeline", "began" })) << c.name;
        EXPECT_EQ(host->commands->calls, (std::vector<std::string> { "invalidate 11", "prepare 11" })) << c.name;
        EXPECT_EQ(host->commands->preparations.at(0).anchor, 10) << c.name;
        EXPECT_EQ(host->movement->startup().anchorPosition(), std::nullopt) << c.name;
    }
}

TEST_F(EngineDrivenStartupTest, ARestoredEngineResumesAtTheLatestRateOnAFreshPipeline)
{
    // The kind is changed before the handoff so that the whole start runs without video and does
    // not wait for a published frame.
    host->core->editState().mediaKind = MediaKind::audio;
    const auto token = nextToken();
    startup->beginHandoff(handoff(token, PlaybackTransportMode::paused(), 1), {}, false);
    host->latestRate = 2; // changed while the engine was being prepared
    host->calls.clear();
    completePreparation(0, settledSeek(10));

    // The handoff asked for rate 1, but the latest rate of 2 is written. There is no "unpause"
    // here, because a restored engine is set going through the worker's resume command.
    EXPECT_EQ(host->calls, (std::vector<std::string> { "awaiting", "speed 2.000000" }));
    EXPECT_EQ(host->commands->calls.back(), "resume 11");
    EXPECT_EQ(host->movement->pipelineLineageID(), 1u);
    EXPECT_EQ(host->movement->decoderConfiguration(), "no");
    EXPECT_EQ(host->movement->startup().anchorPosition(), 10);

    // An audio-only start is confirmed by the first position past the anchor.
    startup->positionObserved(10 + 5e-10, false, token, 50);
    EXPECT_TRUE(host->confirmations.empty());
    startup->positionObserved(10.02, false, std::nullopt, 50.1);
    ASSERT_EQ(host->confirmations.size(), 1u);
    EXPECT_EQ(host->confirmations[0].enginePosition, 10.02);
    EXPECT_EQ(host->confirmations[0].confirmedAt, 50.1);
    EXPECT_EQ(host->confirmations[0].publicationSerial, std::nullopt);
    // Confirmation ends the pending start, so later samples have no token left to confirm.
    EXPECT_FALSE(host->movement->startup().activeToken());
}

TEST_F(EngineDrivenStartupTest, AFailedOrOutdatedRestorationFallsBackAndALateOneIsIgnored)
{
    const auto first = nextToken();
    startup->beginHandoff(handoff(first, PlaybackTransportMode::paused()), {}, false);
    // The second start replaces the first while its preparation is still open. The first answer
    // then belongs to generation 11 while 12 is active, and it must leave no trace.
    const auto second = nextToken();
    startup->beginHandoff(handoff(second, PlaybackTransportMode::paused()), {}, false);
    host->calls.clear();
    completePreparation(0, settledSeek(10)); // an older start's
    EXPECT_TRUE(host->calls.empty());

    // The result has to be built before the domain is invalidated. Its ticket keeps the old
    // revision, so a seek that settled properly is still treated as a failure.
    const auto outdated = settledSeek(10);
    domain->invalidate();
    test::TraceCapture trace;
    completePreparation(1, outdated);
    EXPECT_EQ(host->calls, (std::vector<std::string> { "failed" }));
    EXPECT_EQ(host->movement->startup().activeToken(), second) << "the pending start stays as it is";
    const auto records = trace.stop({ "transport.enginePreparationFallback" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generationID, 12u);
    EXPECT_TRUE(records[0].payload.empty());

    // A new start can begin after a failed one, and a result that reports failure outright ends in
    // the same fallback as outdated evidence.
    const auto third = nextToken();
    startup->beginHandoff(handoff(third, PlaybackTransportMode::paused()), {}, false);
    host->calls.clear();
    completePreparation(2, MPVSeekResult::failed());
    EXPECT_EQ(host->calls, (std::vector<std::string> { "failed" }));
}

TEST_F(EngineDrivenStartupTest, TheLoadedBeginningStartsTheEngineOnAFreshPipelineWithoutARestore)
{
    // An existing pipeline takes lineage 1, so the 2 expected below proves that it was replaced
    // and not carried on.
    host->movement->beginFreshPipeline("no");
    host->view->publish(40);
    const auto token = nextToken();
    startup->beginHandoff(handoff(token, PlaybackTransportMode::paused(), 1, 0), {}, true);

    // The engine is written to directly although the establishment is fresh: at the loaded
    // beginning there is nothing to seek back to, so no "prepare" reaches the worker.
    EXPECT_EQ(host->calls,
        (std::vector<std::string> { "invalidatePipeline", "began", "forward", "speed 1.000000", "awaiting",
            "unpause" }));
    EXPECT_EQ(host->commands->calls, (std::vector<std::string> { "invalidate 11" }));
    EXPECT_EQ(host->movement->pipelineLineageID(), 2u);
    EXPECT_EQ(host->movement->startup().establishment(), Establishment::fresh);
}

TEST_F(EngineDrivenStartupTest, AVideoStartIsConfirmedByMovementAndANewFrameWhichIsRevealed)
{
    // Serial 40 is on screen before the start and becomes the baseline, so the confirming frame
    // has to be 41 or later.
    host->view->publish(40);
    const auto token = nextToken();
    // Published before the anchor is known: neither accepted nor revealed.
    startup->beginHandoff(handoff(token, PlaybackTransportMode::paused()), { .canHoldCurrentFrame = true }, false);
    startup->publicationObserved(41, token, 10.04, false, 49);
    EXPECT_EQ(host->view->calls, (std::vector<std::string> { "hold engineDrivenTransition" }));

    completePreparation(0, settledSeek(10));
    // The baseline is taken when the restoration settles, not when the hold begins. Frames shown
    // during the seek therefore cannot pass for frames of the moving engine.
    ASSERT_EQ(host->view->calls.back(), "baseline 40");
    host->view->calls.clear();
    startup->positionObserved(10.04, false, token, 50);
    EXPECT_TRUE(host->confirmations.empty()) << "a video start also needs a new frame";
    startup->publicationObserved(41, token, 10.04, true, 50.05); // paused: nothing
    startup->publicationObserved(40, token, 10.04, false, 50.05); // not newer than the baseline
    startup->publicationObserved(41, token, 9.96, false, 50.05); // behind the anchor
    EXPECT_TRUE(host->view->calls.empty());
    EXPECT_TRUE(host->confirmations.empty());

    // All conditions now hold together: serial 41 is above baseline 40, the engine is running and
    // 10.04 lies past the anchor of 10. The hold is then released for exactly that serial.
    startup->publicationObserved(41, token, 10.04, false, 50.1);
    ASSERT_EQ(host->confirmations.size(), 1u);
    EXPECT_EQ(host->confirmations[0].publicationSerial, 41u);
    EXPECT_EQ(host->confirmations[0].publicationBaseline, 40u);
    EXPECT_EQ(host->view->calls, (std::vector<std::string> { "reveal 41" }));
}

TEST_F(EngineDrivenStartupTest, APreparedScrubStartsAtOnceUnderANewToken)
{
    host->view->publish(7);
    // There is no handoff and no token from the test; the startup takes one from the host itself,
    // which is why generation 11 is expected. The anchor is the given position, so it is known
    // without a preparation.
    startup->beginPreparedScrub(20, 1.25);
    const TransportOperationToken token(host->session, TransportGeneration(11));
    EXPECT_EQ(host->movement->startup().activeToken(), token);
    EXPECT_EQ(host->movement->startup().anchorPosition(), 20);
    EXPECT_EQ(host->movement->pipelineLineageID(), 1u);
    // No "began" or "awaiting" is reported for a scrub, and no pause change is written.
    EXPECT_EQ(host->calls, (std::vector<std::string> { "forward", "speed 1.250000" }));
    EXPECT_EQ(host->view->calls, (std::vector<std::string> { "hold engineDrivenTransition", "baseline 7" }));

    // Running positions under stable transport move the confirmed progress on.
    startup->publicationObserved(8, token, 20.04, false, 1);
    startup->positionObserved(20.05, false, token, 1.1);
    ASSERT_EQ(host->confirmations.size(), 1u);
    // The recording host does not do this step, and without it the movement would have no
    // confirmed progress for the next position to move on.
    host->movement->acceptConfirmation(host->confirmations[0], 1.25, 1.25, 25, 0.04);
    host->stableTransport = true;
    startup->positionObserved(20.3, false, std::nullopt, 1.3);
    EXPECT_EQ(host->movement->confirmedProgress()->position, 20.3);
}

// Snapshot, token and commands are all taken while the host still exists. The extra reference to
// the commands keeps their list readable after the host is gone.
TEST_F(EngineDrivenStartupTest, NothingHappensOnceTheHostIsGone)
{
    const auto snapshot = pausedOnPreservedPipeline();
    const TransportOperationToken token(host->session, TransportGeneration(3));
    const auto commands = host->commands;
    // This works because the startup does not keep the host alive. If it did, the calls below
    // would still reach the worker.
    host.reset();
    startup->beginHandoff(handoff(token, PlaybackTransportMode::paused()), snapshot, false);
    startup->beginPreparedScrub(10, 1);
    startup->positionObserved(10.5, false, token, 1);
    EXPECT_TRUE(commands->calls.empty());
}

} // namespace
} // namespace orvan
