/*
 * Drives an EngineDrivenMovement through the life of a playback pipeline and checks what it
 * reports at each stage, with a fake command sink and a decoder domain that the tests can
 * invalidate. Pipelines are opened, preserved or adopted under a numbered lineage, and
 * confirmations then add progress and feed the presentation clock. The tests are written as
 * sequences, so most expectations depend on the calls above them in the same body. Evidence and
 * observations carry the domain's revision from the moment they are built, which makes their place
 * relative to an invalidation part of the test.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"

#include "FakePlaybackCommanding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// GoogleTest builds a new fixture for every test, so the lineage count starts again and the first
// pipeline opened in a test has lineage 1.
class EngineDrivenPipeline : public ::testing::Test {
protected:
    MPVDecoderConfigurationObservation observed(const std::string& value) const
    {
        // The revision is read when the helper is called. A value kept across domain->invalidate()
        // therefore holds the earlier revision, while one built afterwards holds the current one.
        return { value, domain, domain->observationRevision() };
    }
    MPVDecoderFrameEvidence loadEvidence(bool paused, std::optional<double> settled) const
    {
        return { MPVDecoderTicket(domain, domain->observationRevision()), 0,
            MPVDecoderFrameEvidence::MediaLoad { "videotoolbox" }, paused, settled };
    }

    // The defaults describe a paused engine settled at 2.5, the same state that makes a media load
    // adoptable. A refusal of evidence built here with defaults thus comes from the command alone.
    MPVDecoderFrameEvidence evidence(MPVDecoderFrameEvidence::Command command, bool paused = true,
        std::optional<double> settled = 2.5) const
    {
        return { MPVDecoderTicket(domain, domain->observationRevision()), 0, std::move(command), paused, settled };
    }
    // Generation 4 is the default because the handoff tokens and transitions in the startup source
    // test use it too; a confirmation has to belong to the same generation as they do.
    EngineDrivenMovementConfirmation confirmationAt(double position, double at, std::uint64_t generation = 4) const
    {
        return { TransportOperationToken(session, TransportGeneration(generation)), PlaybackDirection::forward, 1,
            position, at };
    }

    // Held by shared pointer because tickets and observations are built from it. The helpers are
    // const, yet a test can still invalidate the domain through this pointer.
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    MediaSessionID session { Uuid::random() };
    EngineDrivenMovement movement { std::make_shared<test::FakePlaybackCommanding>() };
};

// The count goes 1, 2, none, 3: neither invalidatePipeline nor reset rewinds it. If it did, a
// lineage number kept from an earlier pipeline could match a later one.
TEST_F(EngineDrivenPipeline, LineagesAreNeverReused)
{
    movement.beginFreshPipeline("no");
    EXPECT_EQ(movement.pipelineLineageID(), 1u);
    movement.beginFreshPipeline("no");
    EXPECT_EQ(movement.pipelineLineageID(), 2u);
    movement.invalidatePipeline();
    EXPECT_EQ(movement.pipelineLineageID(), std::nullopt);
    movement.reset();
    // Adopting a load opens a lineage by itself, without beginFreshPipeline. The anchor comes from
    // the settled position 2.5 and the configuration from the MediaLoad evidence.
    EXPECT_TRUE(movement.preserveLoadedPipeline(loadEvidence(true, 2.5)));
    EXPECT_EQ(movement.pipelineLineageID(), 3u);
    EXPECT_EQ(movement.preservedPipeline()->engineAnchor, 2.5);
    EXPECT_EQ(movement.decoderConfiguration(), "videotoolbox");
}

// A refused adoption must leave the movement as it was, so the state is captured first and
// compared after every refusal.
TEST_F(EngineDrivenPipeline, ALoadThatIsNotPausedCurrentAndSettledIsNotAdopted)
{
    movement.beginFreshPipeline("no");
    // Gives the movement a lineage, a configuration and confirmed progress, so that the later
    // comparisons would notice a refusal that cleared or replaced them.
    ASSERT_TRUE(movement.preservePausedPipeline(7, movement.pipelineLineageID(), observed("no")));
    movement.acceptConfirmation(confirmationAt(7.1, 50), 1, 1, 25, 0.04);
    const auto lineage = movement.pipelineLineageID();
    const auto preserved = movement.preservedPipeline();
    const auto progress = movement.confirmedProgress();

    // Must be built before the invalidation. It equals the load adopted in the lineage test except
    // that its revision is now out of date.
    auto stale = loadEvidence(true, 2.5);
    domain->invalidate();
    struct Case {
        const char* name;
        MPVDecoderFrameEvidence evidence;
    };
    // Built after the invalidation, so the first four cases carry the current revision and each
    // fails for just the one reason in its name.
    const std::vector<Case> cases {
        { "a seek", evidence(MPVDecoderFrameEvidence::Seek { 2.5, true }) },
        { "a frame step", evidence(MPVDecoderFrameEvidence::NativeFrameStep { 2.46 }) },
        { "a playing engine", loadEvidence(false, 2.5) },
        { "no settled position", loadEvidence(true, std::nullopt) },
        { "a stale decoder revision", stale },
    };
    // The cases share one movement, so a refusal that changed its state would also show up in the
    // cases after it.
    for (const Case& c : cases) {
        EXPECT_FALSE(movement.preserveLoadedPipeline(c.evidence)) << c.name;
        EXPECT_EQ(movement.pipelineLineageID(), lineage) << c.name;
        EXPECT_EQ(movement.decoderConfiguration(), "no") << c.name;
        EXPECT_EQ(movement.preservedPipeline(), preserved) << c.name;
        EXPECT_EQ(movement.confirmedProgress(), progress) << c.name;
    }
}

TEST_F(EngineDrivenPipeline, APausedPipelineIsKeptOnlyOnItsLineageWithItsConfigurationCurrent)
{
    movement.beginFreshPipeline("no");
    const auto lineage = movement.pipelineLineageID();
    // The first argument becomes the anchor of the preserved pipeline, here 7.
    EXPECT_TRUE(movement.preservePausedPipeline(7, lineage, observed("no")));
    ASSERT_TRUE(movement.preservedPipeline());
    EXPECT_EQ(movement.preservedPipeline()->engineAnchor, 7);

    // Lineage 99 was never opened. Unlike a refused load, this refusal also drops the pipeline
    // preserved just before, so a caller cannot count on the old anchor after a false result.
    EXPECT_FALSE(movement.preservePausedPipeline(7, 99, observed("no")));
    EXPECT_EQ(movement.preservedPipeline(), std::nullopt);
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, observed("auto")));

    // The value still matches the pipeline's "no"; only the revision falls behind once the domain
    // is invalidated. A matching configuration is not enough unless it was observed at the current
    // revision.
    const auto older = observed("no");
    domain->invalidate();
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, older));
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, std::nullopt));

    // The refusals above cost the preserved pipeline but not the lineage, and a lease needs only
    // the lineage. The session is a random one, unrelated to the fixture's.
    const auto lease = movement.continuationLease(MediaSessionID(Uuid::random()), PlaybackDirection::forward, 2);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->pipelineLineageID, *lineage);
    movement.invalidatePipeline();
    EXPECT_EQ(movement.continuationLease(MediaSessionID(Uuid::random()), PlaybackDirection::forward, 2), std::nullopt);
}

// The tolerance around the anchor lies between 0.0005 and 0.0015, and leaving it once is enough to
// rule out reuse.
TEST_F(EngineDrivenPipeline, APausedEngineOffItsAnchorMakesThePipelineUnfitForReuse)
{
    movement.beginFreshPipeline("no");
    const auto lineage = movement.pipelineLineageID();
    ASSERT_TRUE(movement.preservePausedPipeline(7, lineage, observed("no")));
    // Lineage, configuration and rate all agree with the pipeline and the request, which leaves
    // divergence as the only thing that changes between the two reuse checks.
    const EngineDrivenStartupSnapshot snapshot {
        .source = EngineDrivenPipelineSource::preservedPausedPipeline,
        .authoritativeLineageID = lineage,
        .currentRate = 1,
        .currentRegime = PlaybackMovementRegime::primaryClock,
        .decoderConfiguration = "no",
    };
    movement.observePausedPosition(7.0005);
    EXPECT_TRUE(movement.pipelineCompatibility(snapshot, 1).mayReuse());

    // 7.0015 is 0.0015 from the anchor at 7 and sets the flag, whereas 7.0005 did not.
    movement.observePausedPosition(7.0015);
    EXPECT_TRUE(movement.preservedPipeline()->hasKnownDivergence);
    // Back exactly on the anchor, yet the divergence stays recorded: the flag does not clear when
    // the position returns.
    movement.observePausedPosition(7);
    const auto compatibility = movement.pipelineCompatibility(snapshot, 1);
    EXPECT_TRUE(compatibility.hasKnownDivergenceFromPausedAnchor);
    EXPECT_FALSE(compatibility.mayReuse());
}

TEST_F(EngineDrivenPipeline, CompatibilityNamesThePipelinesAndTheConfiguration)
{
    // No pipeline is open yet and the snapshot names no decoder configuration, so both sides of
    // the configuration comparison are absent.
    EngineDrivenStartupSnapshot snapshot {
        .source = EngineDrivenPipelineSource::continuousPrimaryPipeline,
        .authoritativeLineageID = 9,
        .currentDirection = PlaybackDirection::backward,
        .currentRate = 1.5,
        .currentRegime = PlaybackMovementRegime::primaryClock,
        .hasPendingPositionOrRestartWork = true,
    };
    // Two absent configurations are the same; one absent is not.
    auto compatibility = movement.pipelineCompatibility(snapshot, 2);
    // The single argument 2 yields both the forward direction and the requested rate 2, while the
    // current direction and rate are copied from the snapshot. The lineage fields for the current
    // and preserved pipelines are left out because neither exists here.
    EXPECT_EQ(compatibility,
        (EngineDrivenPipelineCompatibility {
            .source = EngineDrivenPipelineSource::continuousPrimaryPipeline,
            .authoritativeLineageID = 9,
            .currentDirection = PlaybackDirection::backward,
            .currentRate = 1.5,
            .requestedDirection = PlaybackDirection::forward,
            .requestedRate = 2,
            .currentRegime = PlaybackMovementRegime::primaryClock,
            .decoderConfigurationIsCompatible = true,
            .hasPendingSeekOrRestartWork = true,
            .presentationState = EngineDrivenPresentationState::unheld,
        }));
    // The pipeline now has a configuration and the snapshot still has none, which counts as a
    // mismatch until the snapshot also says "auto".
    movement.beginFreshPipeline("auto");
    EXPECT_FALSE(movement.pipelineCompatibility(snapshot, 2).decoderConfigurationIsCompatible);
    snapshot.decoderConfiguration = "auto";
    snapshot.source = EngineDrivenPipelineSource::preservedPausedPipeline;
    compatibility = movement.pipelineCompatibility(snapshot, 2);
    EXPECT_TRUE(compatibility.decoderConfigurationIsCompatible);
    EXPECT_EQ(compatibility.currentLineageID, 1u);
    EXPECT_EQ(compatibility.preservedLineageID, std::nullopt);
    // The hold is reported although nothing has been preserved, as the empty preservedLineageID
    // shows; it goes with the source named in the snapshot.
    EXPECT_EQ(compatibility.presentationState, EngineDrivenPresentationState::pauseHold);
}

TEST_F(EngineDrivenPipeline, TheStartupSourceFollowsTheStateAndTheHandoff)
{
    movement.beginFreshPipeline("no");
    const auto lineage = movement.pipelineLineageID();
    const TransportOperationToken token(session, TransportGeneration(4));
    // Only the source mode varies; the token and the destination stay fixed, so differing results
    // between handoffs come from where playback started.
    const auto handoff = [&](PlaybackTransportMode source) {
        return PlaybackTransportState::transitioning(
            PlaybackHandoff(token, source, PlaybackTransportMode::primaryClock(2), {}, PlaybackHandoffPhase::preparingDestination));
    };
    // The leading 4 matches the generation of the token inside the handoff. The two must agree for
    // the handoff to count as the one in progress.
    const auto handingOver = InternalPlaybackState::transitioning(
        { 4, PlaybackTransitionOperation::transportHandoff(), PlaybackTransitionDestination::primaryClock(2) });
    const auto stable = PlaybackTransportState::stable(PlaybackTransportMode::paused());
    using Source = EngineDrivenPipelineSource;

    // A stable engine-driven state is continuous even with no lineage passed in and with the last
    // argument true.
    EXPECT_EQ(movement.startupSource(InternalPlaybackState::engineDriven(1), stable, std::nullopt, true),
        Source::continuousPrimaryPipeline);
    // No confirmed progress on the running lineage yet.
    const auto fromPrimary = handoff(PlaybackTransportMode::primaryClock(1));
    EXPECT_EQ(movement.startupSource(handingOver, fromPrimary, lineage, false), Source::other);

    // Records progress on the open lineage, which is what turns the same query from other into
    // continuousPrimaryPipeline.
    movement.acceptConfirmation(confirmationAt(3, 20), 1, 1, 25, 0.04);
    EXPECT_EQ(movement.startupSource(handingOver, fromPrimary, lineage, false), Source::continuousPrimaryPipeline);
    // 99 is not the running lineage, so continuity is ruled out and the true last argument selects
    // the preserved pipeline instead.
    EXPECT_EQ(movement.startupSource(handingOver, fromPrimary, 99, true), Source::preservedPausedPipeline);
    // Differs from handingOver only in its number, 5 against the token's 4, and that alone makes
    // the source other.
    const auto otherTransition = InternalPlaybackState::transitioning(
        { 5, PlaybackTransitionOperation::transportHandoff(), PlaybackTransitionDestination::primaryClock(2) });
    EXPECT_EQ(movement.startupSource(otherTransition, fromPrimary, lineage, false), Source::other);

    // From a pause only when this very start continues the preserved pipeline.
    const auto fromPause = handoff(PlaybackTransportMode::paused());
    EXPECT_EQ(movement.startupSource(handingOver, fromPause, lineage, false), Source::other);
    movement.beginStartup(token, PlaybackDirection::forward, 2, EngineDrivenMovement::Establishment::preservedPipeline);
    EXPECT_EQ(movement.startupSource(handingOver, fromPause, lineage, false), Source::continuousPrimaryPipeline);
    // Starting again with the same token replaces the earlier establishment, so the claim to
    // continue the preserved pipeline is gone.
    movement.beginStartup(token, PlaybackDirection::forward, 2, EngineDrivenMovement::Establishment::fresh);
    EXPECT_EQ(movement.startupSource(handingOver, fromPause, lineage, false), Source::other);
    EXPECT_EQ(movement.startupSource(handingOver, handoff(PlaybackTransportMode::logicalClock(-1)), lineage, false),
        Source::other);
}

// Without a lineage a confirmation is ignored entirely: no confirmation, no progress and no clock
// snapshot.
TEST_F(EngineDrivenPipeline, AConfirmationIsTakenOnlyOnAKnownPipeline)
{
    movement.beginFreshPipeline("no");
    movement.invalidatePipeline();
    movement.acceptConfirmation(confirmationAt(3, 20), 1, 1, 25, 0.04);
    EXPECT_EQ(movement.confirmation(), std::nullopt);
    EXPECT_EQ(movement.confirmedProgress(), std::nullopt);
    EXPECT_FALSE(movement.presentationClock().snapshot());

    movement.beginFreshPipeline("no");
    // The engine rate differs from the requested 2 by 0.0000001, which still counts as equal and
    // leaves the clock healthy.
    movement.acceptConfirmation(confirmationAt(3, 20), 2, 2.0000001, 25, 0.04);
    EXPECT_EQ(movement.confirmation(), confirmationAt(3, 20));
    // The first 2 is the lineage, since 1 was used up by the invalidated pipeline. The rate is the
    // 2 passed to acceptConfirmation, and 3 is the confirmed position.
    EXPECT_EQ(movement.confirmedProgress(),
        (EngineDrivenConfirmedProgress { 2, TransportGeneration(4), PlaybackDirection::forward, 2, 3 }));
    EXPECT_EQ(movement.presentationClock().snapshot()->phase, EngineDrivenPresentationClock::Phase::healthy);

    // An engine that does not yet run at the rate asked for waits for movement.
    movement.acceptConfirmation(confirmationAt(3, 20), 2, 1, 25, 0.04);
    EXPECT_EQ(movement.presentationClock().snapshot()->phase, EngineDrivenPresentationClock::Phase::awaitingMovement);
    // An unknown engine rate is treated like a wrong one: the clock waits.
    movement.acceptConfirmation(confirmationAt(3, 20), 2, std::nullopt, 25, 0.04);
    EXPECT_EQ(movement.presentationClock().snapshot()->phase, EngineDrivenPresentationClock::Phase::awaitingMovement);

    movement.observeRunningPosition(2.9); // against the direction
    EXPECT_EQ(movement.confirmedProgress()->position, 3);
    // Progress moves only with the direction of play. Going forward from 3, the earlier 2.9 was
    // ignored and 3.5 is taken.
    movement.observeRunningPosition(3.5);
    EXPECT_EQ(movement.confirmedProgress()->position, 3.5);
    movement.updateConfirmedRate(1.5);
    EXPECT_EQ(movement.confirmedProgress()->rate, 1.5);
}

TEST_F(EngineDrivenPipeline, APendingStartOwnsAHandoffTransitionUntilItIsConfirmed)
{
    int destinationsAsked = 0;
    const auto destination = [&] {
        ++destinationsAsked;
        return PlaybackTransitionDestination::primaryClock(2);
    };
    // Captured by reference, so changing it later changes what the resources callback reports.
    bool hasEngine = true;
    const auto resources = [&] {
        return std::optional(PlaybackTransitionResources { .hasEngine = hasEngine });
    };
    int recoveries = 0;
    // With no start pending there is nothing to own, and the destination callback is not even
    // called.
    EXPECT_FALSE(movement.startupTransitionOwnership(destination, resources, [&] { ++recoveries; }));
    EXPECT_EQ(destinationsAsked, 0);

    const TransportOperationToken token(session, TransportGeneration(7));
    movement.beginStartup(token, PlaybackDirection::forward, 2, EngineDrivenMovement::Establishment::fresh);
    auto ownership = movement.startupTransitionOwnership(destination, resources, [&] { ++recoveries; });
    ASSERT_TRUE(ownership);
    EXPECT_EQ(ownership->transition,
        (PlaybackTransition { 7, PlaybackTransitionOperation::transportHandoff(),
            PlaybackTransitionDestination::primaryClock(2) }));
    // The token's generation, 7, identifies both the transition and its lifecycle, which ties the
    // ownership to this start.
    EXPECT_EQ(ownership->lifecycle.identity, 7u);
    EXPECT_EQ(ownership->lifecycle.source, PlaybackTransitionEndpoint::currentTransport());
    EXPECT_EQ(ownership->lifecycle.destination, PlaybackTransitionEndpoint::primaryClock(2));
    EXPECT_EQ(ownership->lifecycle.owner, PlaybackTransitionOwner::transport);
    EXPECT_EQ(ownership->lifecycle.phase.description(), "awaiting-engine-preparation");
    EXPECT_TRUE(ownership->lifecycle.producersRemainCapable());
    // The lifecycle asks the resources callback again on each query instead of keeping the first
    // answer. The callbacks and the locals they capture must therefore outlive the ownership.
    hasEngine = false;
    EXPECT_FALSE(ownership->lifecycle.producersRemainCapable());
    ownership->lifecycle.recover();
    EXPECT_EQ(recoveries, 1);

    // Establishing the start moves the phase from engine preparation to waiting for evidence at
    // the destination; the ownership is requested again to see it.
    movement.establishStartup(token, 10, std::nullopt);
    ownership = movement.startupTransitionOwnership(destination, resources, {});
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::destinationEvidence(false));
    EXPECT_EQ(ownership->lifecycle.phase.description(), "awaiting-destination-evidence");

    // 10.1 lies beyond the established 10 in the forward direction, so it confirms the start.
    // After that no start is pending and the ownership ends.
    ASSERT_TRUE(movement.observeStartupPosition(10.1, token, false, 30));
    EXPECT_FALSE(movement.startupTransitionOwnership(destination, resources, {}));
}

} // namespace
} // namespace orvan
