/*
 * Checks the description a transport session gives of its handoff in flight: what the transition
 * is, which phase it is in, whether its producers can still finish it and how to recover it.
 * Identity and phase are fixed when the description is taken, while its callbacks ask for the
 * resources when they are called. The tests therefore take a description, change the resources,
 * the handoff or the session, and then call back. A last test pins down the wording and equality
 * of endpoints and phases.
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
using MaybeResources = std::optional<PlaybackTransitionResources>;
using test::RecordingTransportHost;

const PlaybackTransportAnchor transitionAnchorAt10 { .position = 10 };

class TransportSessionOwnership : public ::testing::Test {
protected:
    // The watchdog's view of the transport, with resources the test can change.
    std::optional<PlaybackTransitionOwnership> ownership()
    {
        // Returns the fixture's value at the time of the call, so a change of resources also
        // reaches descriptions taken earlier.
        return session->transitionOwnership([this] { return resources; });
    }
    TransportOperationToken handoffToken() const { return session->state().handoff()->token(); }

    std::shared_ptr<RecordingTransportHost> host = std::make_shared<RecordingTransportHost>();
    std::shared_ptr<PlaybackTransportSession> session = PlaybackTransportSession::create(host, Mode::paused());
    // An empty optional means that there are no resources at all, which the tests tell apart from
    // a value whose flags are all false.
    MaybeResources resources = PlaybackTransitionResources { .hasEngine = true, .hasRefresh = true, .hasVideo = true, .hasRenderer = true };
};

// A stable transport owns no transition, so the description is empty before the request and again
// after the completion.
TEST_F(TransportSessionOwnership, DescribesTheHandoffInFlightPhaseByPhase)
{
    EXPECT_FALSE(ownership());

    // Uses up generation 1, so the identity 2 expected below has to come from the handoff's token
    // and not from a count of handoffs.
    session->takeOperationToken();
    session->request(Mode::primaryClock(2), transitionAnchorAt10, false);
    const TransportOperationToken token = handoffToken();
    const auto first = ownership();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->transition, (PlaybackTransition { .identity = 2, .operation = PlaybackTransitionOperation::transportHandoff(), .destination = PlaybackTransitionDestination::primaryClock(2) }));
    EXPECT_EQ(first->lifecycle.identity, 2u);
    EXPECT_EQ(first->lifecycle.source, PlaybackTransitionEndpoint::pausedAnchor());
    EXPECT_EQ(first->lifecycle.destination, PlaybackTransitionEndpoint::primaryClock(2));
    EXPECT_EQ(first->lifecycle.owner, PlaybackTransitionOwner::transport);
    EXPECT_EQ(first->lifecycle.phase, PlaybackTransitionPhase::relinquishingSource());

    session->preparationBegan(token);
    EXPECT_EQ(ownership()->lifecycle.phase, PlaybackTransitionPhase::preparingDestination());
    session->awaitingDestinationEvidence(token);
    // The flag is false for a moving destination and true for the paused one at the end of this
    // test; the two wait on different producers.
    EXPECT_EQ(ownership()->lifecycle.phase, PlaybackTransitionPhase::destinationEvidence(false));
    session->completeDestination(token);
    EXPECT_FALSE(ownership());

    // Starts from the mode just completed, so the source is now primaryClock(2) instead of the
    // paused anchor.
    session->request(Mode::paused(), transitionAnchorAt10, false);
    EXPECT_EQ(ownership()->transition.destination, PlaybackTransitionDestination::pausedAnchor());
    EXPECT_EQ(ownership()->lifecycle.source, PlaybackTransitionEndpoint::primaryClock(2));
    session->preparationBegan(handoffToken());
    session->awaitingDestinationEvidence(handoffToken());
    EXPECT_EQ(ownership()->lifecycle.phase, PlaybackTransitionPhase::destinationEvidence(true));
}

// While the destination is being prepared an engine is enough, even for video with neither refresh
// nor renderer. Once evidence is awaited the same resources fail. Adding refresh is enough for
// video, and audio gets by with the engine alone.
TEST_F(TransportSessionOwnership, ProducersNeedAnEngineAndForVideoEvidenceAWayToSeeIt)
{
    struct Case {
        const char* name;
        MaybeResources resources;
        bool awaitingEvidence;
        bool capable;
    };
    const PlaybackTransitionResources blindVideo { .hasEngine = true, .hasVideo = true };
    const std::vector<Case> cases {
        { "no resources", std::nullopt, false, false },
        { "no engine", PlaybackTransitionResources { .hasRefresh = true, .hasRenderer = true }, false, false },
        { "blind video preparing", blindVideo, false, true },
        { "blind video awaiting evidence", blindVideo, true, false },
        { "video with refresh only", PlaybackTransitionResources { .hasEngine = true, .hasRefresh = true, .hasVideo = true }, true, true },
        { "audio without refresh", PlaybackTransitionResources { .hasEngine = true }, true, true },
    };
    session->request(Mode::logicalClock(-1), transitionAnchorAt10, false);
    // Taken before the handoff moves on. It keeps judging by the phase it was taken in, so one
    // handoff serves both kinds of case.
    const auto preparing = ownership();
    session->preparationBegan(handoffToken());
    session->awaitingDestinationEvidence(handoffToken());
    const auto awaiting = ownership();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resources = c.resources;
        const auto& observed = c.awaitingEvidence ? awaiting : preparing;
        EXPECT_EQ(observed->lifecycle.producersRemainCapable(), c.capable);
    }
}

// A recovery may be called long after its description was taken, so it checks its ground again. Of
// the four calls here, the one for the current handoff of a living session with resources reaches
// the host.
TEST_F(TransportSessionOwnership, RecoveryRunsOnlyForTheSameHandoffWhileResourcesAndSessionRemain)
{
    session->request(Mode::primaryClock(1), transitionAnchorAt10, false);
    const auto first = ownership();
    host->calls.clear();

    resources = std::nullopt;
    first->lifecycle.recover();
    EXPECT_TRUE(session->state().handoff());
    EXPECT_TRUE(host->calls.empty());

    // Present but with no flag set: recovery asks whether there are resources, not whether they
    // include an engine.
    resources = PlaybackTransitionResources {};
    session->request(Mode::logicalClock(-1), transitionAnchorAt10, false); // supersedes #1
    const auto second = ownership();
    // Superseding has made host calls of its own, which must not be taken for the effect of the
    // outdated recovery.
    host->calls.clear();
    first->lifecycle.recover();
    EXPECT_TRUE(host->calls.empty());

    second->lifecycle.recover();
    EXPECT_EQ(host->calls, (std::vector<std::string> { "cancel #2", "reconcile logicalClock(-1) @10" }));
    EXPECT_TRUE(session->state().isStable());

    session->request(Mode::primaryClock(1), transitionAnchorAt10, false);
    const auto orphan = ownership();
    // The description must not keep the session alive, or the recovery below would still reach the
    // host through it.
    session.reset();
    host->calls.clear();
    orphan->lifecycle.recover();
    EXPECT_TRUE(host->calls.empty());
}

// These texts end up in traces, so their exact form matters. A whole rate keeps one decimal, 1
// reading 1.0, and 0.1 is printed short rather than with the digits of its binary value.
TEST(PlaybackTransitionVocabulary, EndpointsAndPhasesReadAsTracesExpect)
{
    EXPECT_EQ(PlaybackTransitionEndpoint::primaryClock(1).description(), "primaryClock@1.0");
    EXPECT_EQ(PlaybackTransitionEndpoint::logicalClock(-2.5).description(), "logicalClock@-2.5");
    EXPECT_EQ(PlaybackTransitionEndpoint::logicalClock(0.1).description(), "logicalClock@0.1");
    EXPECT_EQ(PlaybackTransitionEndpoint::pausedAnchor().description(), "pausedAnchor");
    EXPECT_EQ(PlaybackTransitionEndpoint::provisional().description(), "provisional");
    EXPECT_EQ(PlaybackTransitionEndpoint::currentTransport().description(), "currentTransport");

    using P = PlaybackTransitionPhase;
    // With true, the phase waits for the engine to be stable as well as for the draw; with false,
    // the draw alone remains.
    EXPECT_EQ(P::causalPositionSettlement(true).waitingFor(),
        (std::vector<std::string> { "paused engine stability", "accepted publication draw" }));
    EXPECT_EQ(P::causalPositionSettlement(false).waitingFor(), (std::vector<std::string> { "accepted publication draw" }));
    EXPECT_EQ(P::destinationEvidence(false).producers(),
        (std::vector<std::string> { "movement position observation", "render publication callback" }));
    EXPECT_EQ(P::destinationEvidence(true).producers(),
        (std::vector<std::string> { "playback refresh", "main-surface draw callback" }));
    // The flag takes part in the comparison, so the two forms are different phases. Building the
    // kind through plain gives the one with false.
    EXPECT_NE(P::destinationEvidence(true), P::destinationEvidence(false));
    EXPECT_EQ(P::plain(P::Kind::destinationEvidence), P::destinationEvidence(false));
    EXPECT_EQ(P::featureCompletion(), P::plain(P::Kind::featureCompletion));

    // Both failed phases wait for time to pass and not for a producer's evidence, which is why
    // they ask for a retry.
    for (const P phase : { P::failedPositionCommand(), P::failedFinalPreviewSettlement() }) {
        EXPECT_TRUE(phase.requiresFailureRetry());
        EXPECT_EQ(phase.waitingFor(), (std::vector<std::string> { "retry backoff" }));
    }
    EXPECT_FALSE(P::positionCommand().requiresFailureRetry());
    EXPECT_EQ(P::failedFinalPreviewSettlement().description(), "retrying-failed-final-target");
    EXPECT_EQ(P::pauseEvidence().description(), "joining-pause-evidence");

    // Stricter than the evidence check in the producers test, where refresh was enough for video:
    // presenting needs the renderer too. Without video the renderer does not matter.
    EXPECT_FALSE((PlaybackTransitionResources { .hasEngine = true, .hasRefresh = true, .hasVideo = true })
                     .canObserveAndPresent());
    EXPECT_TRUE((PlaybackTransitionResources { .hasEngine = true, .hasRefresh = true }).canObserveAndPresent());
}

} // namespace
} // namespace orvan
