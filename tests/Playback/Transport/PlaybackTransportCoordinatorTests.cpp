/*
 * Checks the state machine that moves playback between paused, primaryClock and logicalClock
 * modes. A request that stays within the mode's family changes the rate in place, while one that
 * crosses families starts a handoff, identified by a token of session and generation. The handoff
 * walks through its phases one at a time and settles through complete() or recover(), or is
 * superseded by a handoff with a newer token. Tests bring a coordinator into a chosen phase with
 * inHandoff() and then compare the returned directive with the state left behind.
 */
#include "Playback/Transport/PlaybackTransportCoordinator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace orvan {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// the mode type; inside the unnamed namespace below it would not be found. A failed comparison
// then shows text such as logicalClock(-1) instead of raw bytes.
void PrintTo(const PlaybackTransportMode& mode, std::ostream* out)
{
    // Indexed by the numeric value of family(), so the order must follow the enumerators, and a
    // new family needs a name here or the lookup reads past the end.
    static const char* const names[] = { "paused", "primaryClock", "logicalClock" };
    *out << names[static_cast<int>(mode.family())];
    // A paused mode has no rate, so it prints as its bare name.
    if (mode.rate()) {
        *out << "(" << *mode.rate() << ")";
    }
}

namespace {

using Mode = PlaybackTransportMode;
using Phase = PlaybackHandoffPhase;
using Directive = PlaybackTransportDirective;
using Origin = PlaybackTransportAnchor::Origin;

// The two anchors differ in position, 10 against 20, and in their other fields, so an expected
// handoff shows which anchor the coordinator kept.
const PlaybackTransportAnchor anchorA { .position = 10, .publicationSerial = 7, .origin = Origin::engineProgress };
const PlaybackTransportAnchor anchorB { .position = 20, .pipelineLineageID = 3, .origin = Origin::logicalPosition };

// Builds expected tokens and handoffs from the same random session ID that the coordinators
// receive. With a different ID no token would match, whatever its generation.
class TransportCoordinator : public ::testing::Test {
protected:
    TransportOperationToken token(std::uint64_t generation) const
    {
        return TransportOperationToken(session, TransportGeneration(generation));
    }
    // The phase defaults to relinquishingSource because new and replacement handoffs begin there;
    // a test names a phase just when it expects a handoff that has already moved on.
    PlaybackHandoff handoff(std::uint64_t generation, Mode source, Mode destination,
        const PlaybackTransportAnchor& anchor,
        Phase phase = Phase::relinquishingSource) const
    {
        return PlaybackHandoff(token(generation), source, destination, anchor, phase);
    }
    // A coordinator with the handoff primaryClock(1) → logicalClock(-1) from
    // anchor A in flight under generation 1, moved on to the given phase.
    PlaybackTransportCoordinator inHandoff(Phase phase = Phase::relinquishingSource) const
    {
        // A new coordinator stands at generation 0, so this family-crossing request issues
        // generation 1, which is why the advances below use token(1).
        PlaybackTransportCoordinator coordinator(session, Mode::primaryClock(1));
        coordinator.request(Mode::logicalClock(-1), anchorA);
        // Phases cannot be skipped, so the target is reached by single steps:
        // awaitingDestinationEvidence takes three advances, relinquishingSource none. The loop
        // ends on reaching the target, before phaseAfter() is asked for a successor to it.
        for (Phase step = Phase::relinquishingSource; step != phase;) {
            step = *phaseAfter(step);
            EXPECT_TRUE(coordinator.advance(token(1), step));
        }
        return coordinator;
    }

    MediaSessionID session { Uuid::random() };
};

// The second argument of movement() is the highest rate the primary clock can take, and it is
// inclusive: with 8, a rate of 8 stays on the primary clock and 8.5 goes to the logical one.
// Negative rates go to the logical clock however small they are, and zero or non-finite rates mean
// paused.
TEST(TransportMode, MapsRatesToTheClockThatCanDeliverThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        Mode expected;
    };
    const std::vector<Case> cases {
        { 0, Mode::paused() },
        { -0.0, Mode::paused() },
        { 0.25, Mode::primaryClock(0.25) },
        { 8, Mode::primaryClock(8) },
        { 8.5, Mode::logicalClock(8.5) },
        { -0.5, Mode::logicalClock(-0.5) },
        { nan, Mode::paused() },
        { infinity, Mode::paused() },
        { -infinity, Mode::paused() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mode::movement(c.rate, 8), c.expected) << "rate " << c.rate;
    }
}

// Rates are compared as floating-point numbers, so a mode holding NaN differs even from an
// identical one. A coordinator given such a mode could not recognise a repeated request as
// unchanged, which is one reason movement() turns NaN into paused.
TEST(TransportMode, EqualityComparesCaseAndRate)
{
    EXPECT_EQ(Mode::primaryClock(2), Mode::primaryClock(2));
    EXPECT_NE(Mode::primaryClock(2), Mode::logicalClock(2));
    EXPECT_NE(Mode::logicalClock(-1), Mode::logicalClock(-2));
    EXPECT_NE(Mode::primaryClock(std::nan("")), Mode::primaryClock(std::nan("")));
    EXPECT_EQ(Mode::paused().family(), PlaybackTransportFamily::paused);
    EXPECT_FALSE(Mode::paused().rate());
}

// Covers the three outcomes of a request with no handoff in flight: nothing to do, a rate update,
// or a new handoff. The first two leave the state stable and use up no generation; the third takes
// generation 1 and leaves the state transitioning.
TEST_F(TransportCoordinator, RequestsFromAStableMode)
{
    struct Case {
        std::string name;
        Mode initial;
        Mode requested;
        Directive expected;
        PlaybackTransportState after;
        std::uint64_t generationAfter;
    };
    // Expected handoffs carry generation 1 because each case starts with a fresh coordinator at
    // generation 0.
    const auto handoffTo = [&](Mode source, Mode destination) { return handoff(1, source, destination, anchorA); };
    const std::vector<Case> cases {
        { "same paused mode", Mode::paused(), Mode::paused(), Directive::none(),
            PlaybackTransportState::stable(Mode::paused()), 0 },
        { "same engine rate", Mode::primaryClock(1), Mode::primaryClock(1), Directive::none(),
            PlaybackTransportState::stable(Mode::primaryClock(1)), 0 },
        { "engine rate change", Mode::primaryClock(1), Mode::primaryClock(2), { Directive::UpdateEngineRate { 2 } },
            PlaybackTransportState::stable(Mode::primaryClock(2)), 0 },
        { "app rate change", Mode::logicalClock(-1), Mode::logicalClock(-2), { Directive::UpdateAppRate { -2 } },
            PlaybackTransportState::stable(Mode::logicalClock(-2)), 0 },
        { "engine to app", Mode::primaryClock(1), Mode::logicalClock(-1),
            { Directive::BeginHandoff { handoffTo(Mode::primaryClock(1), Mode::logicalClock(-1)) } },
            PlaybackTransportState::transitioning(handoffTo(Mode::primaryClock(1), Mode::logicalClock(-1))), 1 },
        { "paused to engine", Mode::paused(), Mode::primaryClock(1),
            { Directive::BeginHandoff { handoffTo(Mode::paused(), Mode::primaryClock(1)) } },
            PlaybackTransportState::transitioning(handoffTo(Mode::paused(), Mode::primaryClock(1))), 1 },
        { "app to paused", Mode::logicalClock(12), Mode::paused(),
            { Directive::BeginHandoff { handoffTo(Mode::logicalClock(12), Mode::paused()) } },
            PlaybackTransportState::transitioning(handoffTo(Mode::logicalClock(12), Mode::paused())), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackTransportCoordinator coordinator(session, c.initial);
        EXPECT_EQ(coordinator.request(c.requested, anchorA), c.expected);
        EXPECT_EQ(coordinator.state(), c.after);
        EXPECT_EQ(coordinator.transportGeneration(), TransportGeneration(c.generationAfter));
        // Holds for all three outcomes: a stable coordinator reports its mode, and one in a
        // handoff already reports the destination, not the source.
        EXPECT_EQ(coordinator.stableOrTargetMode(), c.requested);
    }
}

// A request during a handoff is compared with the destination, not with the source. The same
// destination changes nothing, another rate of its family edits the handoff in place, and another
// family replaces it under a new token.
TEST_F(TransportCoordinator, RequestsDuringAHandoff)
{
    struct Case {
        std::string name;
        Mode requested;
        Directive expected;
        PlaybackTransportState after;
    };
    // In flight: primaryClock(1) → logicalClock(-1), generation 1, anchor A,
    // moved on to preparingDestination.
    const PlaybackHandoff inFlight
        = handoff(1, Mode::primaryClock(1), Mode::logicalClock(-1), anchorA, Phase::preparingDestination);
    // Retargeting from -1 to -2 changes the destination alone: token, phase and anchor A stay, so
    // work already under way for generation 1 remains valid.
    const PlaybackHandoff retargeted
        = handoff(1, Mode::primaryClock(1), Mode::logicalClock(-2), anchorA, Phase::preparingDestination);
    // A replacement takes generation 2 and the new anchor and goes back to the first phase, though
    // the old handoff had reached preparingDestination. Its source is still primaryClock(1), since
    // the logical clock had not yet taken over.
    const PlaybackHandoff toPaused = handoff(2, Mode::primaryClock(1), Mode::paused(), anchorB);
    const PlaybackHandoff backToSource = handoff(2, Mode::primaryClock(1), Mode::primaryClock(1), anchorB);
    const std::vector<Case> cases {
        { "the destination itself", Mode::logicalClock(-1), Directive::none(),
            PlaybackTransportState::transitioning(inFlight) },
        // The new anchor is not used: the handoff keeps its own.
        { "another rate of the destination's family", Mode::logicalClock(-2),
            { Directive::UpdatePendingDestination { retargeted } }, PlaybackTransportState::transitioning(retargeted) },
        { "another family", Mode::paused(), { Directive::SupersedeHandoff { token(1), toPaused } },
            PlaybackTransportState::transitioning(toPaused) },
        // The replacement leaves from the old source, so asking for the
        // source again hands off from a mode to itself.
        { "the source again", Mode::primaryClock(1), { Directive::SupersedeHandoff { token(1), backToSource } },
            PlaybackTransportState::transitioning(backToSource) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackTransportCoordinator coordinator = inHandoff(Phase::preparingDestination);
        EXPECT_EQ(coordinator.request(c.requested, anchorB), c.expected);
        EXPECT_EQ(coordinator.state(), c.after);
        EXPECT_EQ(coordinator.stableOrTargetMode(), c.requested);
    }
}

// A plain request ignores the new anchor when the destination's family matches. A position
// continuation looks at the anchor too, so a handoff that started from another position is
// replaced rather than kept.
TEST_F(TransportCoordinator, PositionContinuationSupersedesAHandoffFromAnotherPosition)
{
    // Anchor B moved to position 10: its origin and lineage still differ from anchor A, so the
    // results below show that those fields play no part in the comparison.
    PlaybackTransportAnchor samePosition = anchorB;
    samePosition.position = anchorA.position;

    PlaybackTransportCoordinator coordinator = inHandoff();
    EXPECT_EQ(coordinator.requestPositionContinuation(Mode::logicalClock(-1), samePosition), Directive::none());
    EXPECT_EQ(coordinator.transportGeneration(), TransportGeneration(1));

    // Only the positions are compared; the same position falls back to an
    // ordinary request.
    EXPECT_EQ(coordinator.requestPositionContinuation(Mode::logicalClock(-3), samePosition),
        (Directive { Directive::UpdatePendingDestination {
            handoff(1, Mode::primaryClock(1), Mode::logicalClock(-3), anchorA) } }));

    // The destination is already logicalClock(-3) here, so an ordinary request would return no
    // directive. The move from position 10 to 20 alone forces generation 2.
    const PlaybackHandoff replacement = handoff(2, Mode::primaryClock(1), Mode::logicalClock(-3), anchorB);
    EXPECT_EQ(coordinator.requestPositionContinuation(Mode::logicalClock(-3), anchorB),
        (Directive { Directive::SupersedeHandoff { token(1), replacement } }));
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::transitioning(replacement));

    // With no handoff there is no starting position to compare, so the call acts like an ordinary
    // request and just updates the rate.
    PlaybackTransportCoordinator stable(session, Mode::primaryClock(1));
    EXPECT_EQ(stable.requestPositionContinuation(Mode::primaryClock(2), anchorB),
        (Directive { Directive::UpdateEngineRate { 2 } }));
}

TEST_F(TransportCoordinator, RestartingAHandoffIssuesANewTokenFromTheNewAnchor)
{
    // Without a handoff there is nothing to restart, and the generation stays at 0 instead of
    // being used up.
    PlaybackTransportCoordinator stable(session, Mode::paused());
    EXPECT_EQ(stable.restartHandoff(anchorB), Directive::none());
    EXPECT_EQ(stable.transportGeneration(), TransportGeneration(0));

    PlaybackTransportCoordinator coordinator = inHandoff(Phase::awaitingDestinationEvidence);
    // Source and destination are carried over, but the phase is not: a handoff that had reached
    // the last phase starts again at relinquishingSource.
    const PlaybackHandoff replacement = handoff(2, Mode::primaryClock(1), Mode::logicalClock(-1), anchorB);
    EXPECT_EQ(coordinator.restartHandoff(anchorB), (Directive { Directive::SupersedeHandoff { token(1), replacement } }));
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::transitioning(replacement));
}

// Each case is tried twice from the same phase, once with the current token and once with a wrong
// one. Refused moves include repeating a phase, skipping one and going back.
TEST_F(TransportCoordinator, PhasesAdvanceOnlyOneStepForwardUnderTheCurrentToken)
{
    struct Case {
        Phase from;
        Phase to;
        bool accepted;
    };
    const std::vector<Case> cases {
        { Phase::relinquishingSource, Phase::establishingPausedAnchor, true },
        { Phase::establishingPausedAnchor, Phase::preparingDestination, true },
        { Phase::preparingDestination, Phase::awaitingDestinationEvidence, true },
        { Phase::relinquishingSource, Phase::relinquishingSource, false },
        { Phase::relinquishingSource, Phase::preparingDestination, false },
        { Phase::preparingDestination, Phase::establishingPausedAnchor, false },
        { Phase::awaitingDestinationEvidence, Phase::awaitingDestinationEvidence, false },
        { Phase::awaitingDestinationEvidence, Phase::relinquishingSource, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " → " << static_cast<int>(c.to));
        PlaybackTransportCoordinator coordinator = inHandoff(c.from);
        // Copied before the advance, because an accepted move would change the phase and the
        // second attempt would then be refused for its order rather than for its token.
        const PlaybackTransportCoordinator before = coordinator;
        EXPECT_EQ(coordinator.advance(token(1), c.to), c.accepted);
        EXPECT_EQ(coordinator.state().handoff()->phase(), c.accepted ? c.to : c.from);

        // Token 2 is ahead of the current generation, not behind it, so the match has to be exact.
        // For the accepted cases the phase order is valid, which leaves the token as the sole
        // ground for refusal.
        PlaybackTransportCoordinator stale = before;
        EXPECT_FALSE(stale.advance(token(2), c.to));
        EXPECT_EQ(stale, before);
    }
    // Token 0 matches the starting generation, yet there is no handoff to advance, so a matching
    // token alone is not enough.
    PlaybackTransportCoordinator stable(session, Mode::paused());
    EXPECT_FALSE(stable.advance(token(0), Phase::establishingPausedAnchor));
}

// Completion needs both the last phase and the matching token. It settles on the destination, and
// a second call with the same token is refused because no handoff is left.
TEST_F(TransportCoordinator, CompletesOnlyOnceDestinationEvidenceIsAwaited)
{
    PlaybackTransportCoordinator early = inHandoff(Phase::preparingDestination);
    EXPECT_FALSE(early.complete(token(1)));
    EXPECT_FALSE(early.state().isStable());

    PlaybackTransportCoordinator ready = inHandoff(Phase::awaitingDestinationEvidence);
    EXPECT_FALSE(ready.complete(token(2)));
    EXPECT_TRUE(ready.complete(token(1)));
    EXPECT_EQ(ready.state(), PlaybackTransportState::stable(Mode::logicalClock(-1)));
    EXPECT_FALSE(ready.complete(token(1)));
}

// Recovery may end a handoff from any phase tried here, unlike completion. It settles on the mode
// passed in, or on the handoff's destination when given none, and returns the mode chosen; an
// empty result means that nothing was changed.
TEST_F(TransportCoordinator, RecoveryNeedsTheCurrentToken)
{
    PlaybackTransportCoordinator coordinator = inHandoff(Phase::establishingPausedAnchor);
    EXPECT_EQ(coordinator.recover(token(1), Mode::paused()), Mode::paused());
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::stable(Mode::paused()));
    EXPECT_EQ(coordinator.recover(token(1), std::nullopt), std::nullopt);

    PlaybackTransportCoordinator toDestination = inHandoff();
    EXPECT_EQ(toDestination.recover(token(1), std::nullopt), Mode::logicalClock(-1));
    EXPECT_EQ(toDestination.state(), PlaybackTransportState::stable(Mode::logicalClock(-1)));

    // The superseded handoff's token no longer reaches the replacement.
    PlaybackTransportCoordinator superseded = inHandoff();
    // This request crosses to another family and so issues generation 2, which makes token 1
    // stale.
    superseded.request(Mode::paused(), anchorB);
    const PlaybackTransportCoordinator before = superseded;
    EXPECT_EQ(superseded.recover(token(1), Mode::primaryClock(1)), std::nullopt);
    EXPECT_EQ(superseded, before);
}

TEST_F(TransportCoordinator, TokensOfAnotherMediaSessionNeverMatch)
{
    PlaybackTransportCoordinator coordinator = inHandoff(Phase::preparingDestination);
    const PlaybackTransportCoordinator before = coordinator;
    // Shares generation 1 with the handoff in flight, so the session ID is the one difference. The
    // phase requested below is the valid next one, which rules out phase order as the cause of the
    // refusal.
    const TransportOperationToken foreign(MediaSessionID(Uuid::random()), TransportGeneration(1));
    EXPECT_FALSE(coordinator.advance(foreign, Phase::awaitingDestinationEvidence));
    EXPECT_FALSE(coordinator.complete(foreign));
    EXPECT_EQ(coordinator.recover(foreign, Mode::paused()), std::nullopt);
    EXPECT_EQ(coordinator, before);
}

// Settling takes no token: it drops the handoff and adopts the given mode directly, and it
// replaces a stable mode just as well. The generation stays at 1, as no new operation is issued.
TEST_F(TransportCoordinator, PositionInterruptionSettlesWhateverIsInFlight)
{
    PlaybackTransportCoordinator coordinator = inHandoff(Phase::preparingDestination);
    coordinator.settlePositionInterruption(Mode::paused());
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::stable(Mode::paused()));
    EXPECT_EQ(coordinator.transportGeneration(), TransportGeneration(1));

    coordinator.settlePositionInterruption(Mode::primaryClock(2));
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::stable(Mode::primaryClock(2)));
}

// Handoffs and other operations draw from one counter, so their tokens cannot collide: two taken
// tokens use 1 and 2, and the handoff that follows gets 3.
TEST_F(TransportCoordinator, OperationTokensAreNeverIssuedTwice)
{
    PlaybackTransportCoordinator coordinator(session, Mode::primaryClock(1));
    EXPECT_EQ(coordinator.takeOperationToken(), token(1));
    EXPECT_EQ(coordinator.takeOperationToken(), token(2));
    EXPECT_EQ(coordinator.state(), PlaybackTransportState::stable(Mode::primaryClock(1)));
    EXPECT_EQ(coordinator.transportGeneration(), TransportGeneration(2));

    const Directive directive = coordinator.request(Mode::logicalClock(-1), anchorA);
    const auto* begun = directive.as<Directive::BeginHandoff>();
    // An assertion rather than an expectation, as the pointer is null for any other directive and
    // is dereferenced next.
    ASSERT_NE(begun, nullptr);
    EXPECT_EQ(begun->handoff.token(), token(3));
    // Taking a token during a handoff moves the counter on to 4 but leaves the handoff's own token
    // at 3, so the current generation and the handoff's generation can differ.
    EXPECT_EQ(coordinator.takeOperationToken(), token(4));
    EXPECT_EQ(coordinator.state().handoff()->token(), token(3));
}

} // namespace
} // namespace orvan
