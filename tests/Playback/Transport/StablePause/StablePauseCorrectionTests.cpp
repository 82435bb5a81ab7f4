// Corrections of a pause, settled, retried and dropped, and the transitions
// the stable pause owns meanwhile. The child seek is the position
// operations'; here its settlement is reported by hand, with the frame it
// published and the hold it took.
#include "StablePauseWalk.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Mode = PlaybackTransportMode;
using Origin = PlaybackTransportAnchor::Origin;
using Owner = PlaybackTransitionOwner;
using TransitionPhase = PlaybackTransitionPhase;
using Reason = StablePlaybackAnchorSettlementReason;
using Resources = PlaybackTransitionResources;
using test::PauseWalk;

using test::at;
constexpr Resources allResources { .hasEngine = true, .hasRefresh = true, .hasVideo = true, .hasRenderer = true };

// Adds two ways into a correction and plays the part of the child seek: publish supplies its
// frame, and the tests call correctionSettled themselves. Each way in ends with one correction
// begun, its identity stored and the picture held for child. The table tests build a new walk per
// case, so nothing carries over between cases.
struct CorrectionWalk : PauseWalk {
    // Forward play drew the playhead at 12.5; the engine stopped at 12.25, so
    // a correction to 12.5 is begun, and its seek holds the picture.
    void correctBehindTheDrawnPlayhead()
    {
        play();
        // Made after play, so the sample names the token and rate of the playback that drew it.
        host->displayedPlayhead = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(currentToken(), 1), at };
        pause();
        // Two equal samples settle the pause. They lie 0.25 behind the drawn 12.5, so a correction
        // follows where an anchor would otherwise be set.
        sample(true, 12.25, 5);
        sample(true, 12.25, 5);
        ASSERT_EQ(host->corrections.size(), 1u);
        // A settlement report has to carry this identity to be taken for the pause now being
        // settled.
        identity = host->corrections[0].identity;
        presentation->owner = FramePresentationHoldOwner::positionOperation(child);
    }

    // A pause out of app-driven movement at 12.5 whose preparation settled:
    // the correction on its evidence is begun.
    void correctLogicalPause()
    {
        // Leaves the preparation open, so its result can be delivered by hand once the pause has
        // begun.
        commands->keepsEnginePreparations = true;
        play(Mode::logicalClock(-2));
        pause(Origin::logicalPosition);
        // Moved out of the list before the call, so the callable does not depend on its list entry
        // while it runs.
        auto completion = std::move(commands->enginePreparations.at(0).completion);
        completion(MPVSeekResult::settled(seekEvidence(at)));
        // Runs work posted to this thread's event queue before the correction is looked for.
        QCoreApplication::processEvents();
        ASSERT_EQ(host->corrections.size(), 1u);
        identity = host->corrections[0].identity;
        presentation->owner = FramePresentationHoldOwner::positionOperation(child);
    }

    // The child seek's frame, published and drawn.
    void publish(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence, bool drawn = true)
    {
        // The latest and the drawn serial are kept apart, so a frame can be published without
        // being on screen. The origin ties the serial to the child seek, its target and the
        // decoder evidence, which is what a logical pause is judged by.
        presentation->latest = serial;
        if (drawn) {
            presentation->drawn = serial;
        }
        const PositionPublicationProvenance provenance { child, evidence.target(), PositionPublicationStage::exact };
        presentation->origins[serial] = FramePublicationOrigin::decoderBoundaryCapture(
            { CausalFramePublicationProvenance::position(provenance), evidence });
    }

    // The base part is constructed first, so the session can already be asked for its identity
    // here.
    PositionOperationToken child { session->mediaSessionID(), PositionOperationGeneration(30) };
    // A placeholder with anchor generation 0; both correction helpers replace it with the identity
    // of the correction they began.
    PauseOperationIdentity identity { currentToken(), 0 };
};

class PauseCorrection : public ::testing::Test, protected CorrectionWalk { };

// A seek that ends on 12.5 anchors the pause if its video frame is drawn and the hold can be taken
// over, or if there is no video. A frame that is missing, not drawn or cannot be taken over
// repeats the seek. Falling short of the drawn playhead moves the target on.
TEST(PauseCorrections, ACorrectedEnginePauseCompletesOnlyOnTheCorrectedFrameOnScreen)
{
    enum class Expected { anchored,
        retried,
        correctedFurther };
    struct Case {
        const char* name;
        double position;
        std::optional<std::uint64_t> serial;
        Expected expected;
        bool hasVideo = true;
        bool drawn = true;
        bool transfersHold = true;
    };
    const Case cases[] {
        { "the corrected frame on screen", at, 6, Expected::anchored },
        { "audio only, without a frame", at, std::nullopt, Expected::anchored, false },
        { "the frame not drawn yet", at, 6, Expected::retried, true, false },
        { "a hold that cannot be taken over", at, 6, Expected::retried, true, true, false },
        { "video without a frame", at, std::nullopt, Expected::retried },
        { "still behind the drawn playhead", 12.25, 6, Expected::correctedFurther },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionWalk walk;
        // Decides whether a settlement without a frame can be complete: for audio it anchors, for
        // video the same report leads to a retry.
        walk.core->editState().mediaKind = c.hasVideo ? MediaKind::video : MediaKind::audio;
        walk.correctBehindTheDrawnPlayhead();
        // Read before the report, because the settled hold is expected under the generation that
        // was active while the correction ran.
        const auto generation = *walk.transition.ordinarySettlement().activeGeneration();
        if (c.serial) {
            walk.publish(*c.serial, walk.seekEvidence(c.position), c.drawn);
        }
        // Set after the walk, so a refused transfer affects the settlement of the correction and
        // not the steps leading up to it.
        walk.presentation->transfersHolds = c.transfersHold;

        walk.transition.correctionSettled(walk.identity, walk.child, c.position, c.serial);

        const auto& anchor = walk.transition.settledAnchor();
        switch (c.expected) {
        case Expected::anchored:
            ASSERT_TRUE(anchor);
            EXPECT_EQ(anchor->position, at);
            // Audio has no publication, and its anchor carries serial 0.
            EXPECT_EQ(anchor->publicationSerial, c.serial.value_or(0));
            EXPECT_NE(std::find(walk.host->calls.begin(), walk.host->calls.end(), "commit 12.500000"),
                walk.host->calls.end());
            EXPECT_EQ(walk.session->state(), PlaybackTransportState::stable(Mode::paused()));
            // For video the hold passes from the child seek to the settled pause. Audio has no
            // picture to take over, so the hold that the walk set by hand stays as it was.
            EXPECT_EQ(walk.presentation->owner,
                c.hasVideo ? std::optional(FramePresentationHoldOwner::settledPause(generation))
                           : FramePresentationHoldOwner::positionOperation(walk.child));
            // The protection ends with the anchor; had it stayed, the pause would still count as
            // being corrected.
            EXPECT_FALSE(walk.transition.forwardProtection());
            break;
        case Expected::retried:
        case Expected::correctedFurther:
            EXPECT_FALSE(anchor);
            ASSERT_EQ(walk.host->corrections.size(), 2u);
            // The repeated seek belongs to the same pause, so its report can be matched to it.
            EXPECT_EQ(walk.host->corrections[1].identity, walk.identity);
            // The seek that stopped at 12.25 fell 0.25 short of 12.5, and the next target lies as
            // far beyond it, at 12.75. When just the picture was lacking, the target stays 12.5.
            EXPECT_EQ(walk.host->corrections[1].target, c.expected == Expected::retried ? at : 12.75);
            // The correction keeps its picture until a correction is accepted.
            EXPECT_EQ(walk.presentation->owner, FramePresentationHoldOwner::positionOperation(walk.child));
            break;
        }
    }
}

// Starts from one valid frame and spoils a single property per case: decoder revision, target,
// exactness, paused state or media session. A spoiled frame must not anchor the pause even though
// it is drawn and the report names the right pause.
TEST(PauseCorrections, ALogicalPauseAcceptsOnlyAFrameThatProvesItsPosition)
{
    const auto otherSession = MediaSessionID(Uuid::random());
    struct Case {
        const char* name;
        std::function<void(CorrectionWalk&, MPVDecoderFrameEvidence&)> alter;
        bool accepted;
    };
    const Case cases[] {
        { "an exact paused seek to the position, in the decoder revision in force", {}, true },
        { "after another decoder command", [](CorrectionWalk& walk, auto&) { walk.domain->invalidate(); }, false },
        { "a seek to another position", [](auto&, auto& evidence) { evidence.command = MPVDecoderFrameEvidence::Seek { 12.46, true }; }, false },
        { "a keyframe seek", [](auto&, auto& evidence) { evidence.command = MPVDecoderFrameEvidence::Seek { at, false }; }, false },
        { "a frame taken while playing", [](auto&, auto& evidence) { evidence.paused = false; }, false },
        { "a frame of another media session",
            [&](CorrectionWalk& walk, auto&) { walk.child = PositionOperationToken(otherSession, walk.child.generation()); },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionWalk walk;
        walk.correctLogicalPause();
        const auto generation = *walk.transition.ordinarySettlement().activeGeneration();
        // Built before it is altered. In the case with another decoder command it therefore still
        // carries the revision from before the invalidate.
        auto evidence = walk.seekEvidence(at);
        // The valid case has an empty function, and calling that would throw.
        if (c.alter) {
            c.alter(walk, evidence);
        }
        walk.publish(8, evidence);
        // Named after the alteration, since one case replaces child and the hold has to belong to
        // the child that reports.
        const auto holder = FramePresentationHoldOwner::positionOperation(walk.child);
        walk.presentation->owner = holder;

        // The engine reads a hair off the frame; the logical position is what was shown.
        walk.transition.correctionSettled(walk.identity, walk.child, 12.48, 8);

        if (c.accepted) {
            ASSERT_TRUE(walk.transition.settledAnchor());
            // The anchor gets 12.5 from the logical position and not the reported 12.48, so the
            // pause does not shift by the engine's small deviation.
            EXPECT_EQ(walk.transition.settledAnchor()->position, at);
            EXPECT_EQ(walk.transition.settledAnchor()->publicationSerial, 8u);
            EXPECT_NE(std::find(walk.host->calls.begin(), walk.host->calls.end(), "commit 12.500000"),
                walk.host->calls.end());
            EXPECT_EQ(walk.presentation->owner, FramePresentationHoldOwner::settledPause(generation));
            EXPECT_EQ(walk.session->state(), PlaybackTransportState::stable(Mode::paused()));
            EXPECT_EQ(walk.transition.pendingTransportToken(), std::nullopt);
        } else {
            EXPECT_FALSE(walk.transition.settledAnchor());
            ASSERT_EQ(walk.host->corrections.size(), 2u);
            EXPECT_EQ(walk.host->corrections[1].target, at);
            // The repeated correction is begun without prepared evidence, so it cannot rest on the
            // earlier preparation.
            EXPECT_EQ(walk.host->corrections[1].preparedEvidence, std::nullopt);
            // The refused frame's holder keeps the picture until a later correction is accepted.
            EXPECT_EQ(walk.presentation->owner, holder);
        }
    }
}

// The report would be good for its own pause: a drawn frame at 12.5 from the right child. Its
// identity is the first pause's, though, so it must neither anchor nor correct the second. The
// hold still has to go, or the picture would stay held for a seek that is over.
TEST_F(PauseCorrection, AReportForAPauseNoLongerBeingSettledOnlyGivesItsPictureBack)
{
    correctBehindTheDrawnPlayhead();
    // The user played and paused again: another pause is being settled now.
    play();
    pause();
    // Set again by hand, so that the hold belongs to the old seek at the moment its report
    // arrives, whatever play and pause did to it.
    presentation->owner = FramePresentationHoldOwner::positionOperation(child);
    publish(6, seekEvidence(at));
    // Copies from before the report; comparing with them shows that it reached neither the host
    // nor the new settlement.
    const auto calls = host->calls;
    const auto settlement = transition.ordinarySettlement();

    transition.correctionSettled(identity, child, at, 6);

    EXPECT_EQ(presentation->owner, std::nullopt);
    // The hold is released without showing the latest publication, which here is frame 6 of the
    // abandoned pause.
    EXPECT_EQ(presentation->releaseShowedLatest, false);
    EXPECT_EQ(host->calls, calls);
    EXPECT_EQ(host->corrections.size(), 1u);
    EXPECT_EQ(transition.ordinarySettlement(), settlement);
    EXPECT_FALSE(transition.settledAnchor());
}

// What a retry does depends on how far the pause has come. During sampling it starts a new
// settlement generation and sends the engine its pause again. With a correction under way it
// repeats the seek and leaves the settlement generation alone.
TEST_F(PauseCorrection, ARetryResamplesAPauseNotYetCorrectedAndRepeatsACorrectionUnderWay)
{
    play();
    host->displayedPlayhead = PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock(currentToken(), 1), at };
    pause();
    const auto observing = *transition.settlementIdentity();
    const auto before = transition.ordinarySettlement();

    // One anchor generation too high, so this names a pause that is not being settled and changes
    // nothing.
    transition.retryCorrection(PauseOperationIdentity { observing.transport, observing.anchorGeneration + 1 });
    EXPECT_EQ(transition.ordinarySettlement(), before);

    transition.retryCorrection(observing);
    // Sampling starts over under the next generation, which is also the active one, and no
    // correction is begun yet.
    EXPECT_EQ(transition.ordinarySettlement().generation(), before.generation() + 1);
    EXPECT_EQ(transition.ordinarySettlement().activeGeneration(), before.generation() + 1);
    EXPECT_EQ(host->calls.back(), "enginePaused yes");
    EXPECT_TRUE(host->corrections.empty());

    // Sampled again, it settles behind the drawn playhead and is corrected;
    // a retry of that correction goes to the same target.
    sample(true, 12.25, 5);
    sample(true, 12.25, 5);
    ASSERT_EQ(host->corrections.size(), 1u);
    const auto generation = transition.ordinarySettlement().generation();
    // The identity read before the resampling still fits, because a retry renews the settlement's
    // generation and not the identity of the pause.
    transition.retryCorrection(observing);
    ASSERT_EQ(host->corrections.size(), 2u);
    EXPECT_EQ(host->corrections[1].target, at);
    EXPECT_EQ(transition.ordinarySettlement().generation(), generation);
}

// Two sources can name the pause under correction: the protected pause itself and the child seek.
// The test goes from neither, through the seek alone, to the protected pause, which takes
// precedence.
TEST_F(PauseCorrection, ACorrectionOwnsTheTransitionInThePhaseOfItsSeekAndRetriesWhenRecovered)
{
    int childAsked = 0;
    std::optional<PauseOperationIdentity> childIdentity;
    std::optional<Resources> resources = allResources;
    // The callbacks refer to the locals above, so a later change to the resources reaches an
    // ownership taken earlier.
    const auto ownership = [&] {
        return transition.correctionTransitionOwnership(
            [&] {
                ++childAsked;
                return childIdentity;
            },
            [] { return TransitionPhase::failedPositionCommand(); }, [&] { return resources; });
    };

    EXPECT_FALSE(ownership());

    // A seek that corrects a pause, without a protection: the seek names it.
    childIdentity = PauseOperationIdentity { currentToken(), 9 };
    auto owned = ownership();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->transition,
        (PlaybackTransition { 9, PlaybackTransitionOperation::transitionToStablePaused(),
            PlaybackTransitionDestination::pausedAnchor() }));
    EXPECT_EQ(owned->lifecycle.identity, 9u);
    EXPECT_EQ(owned->lifecycle.owner, Owner::stablePause);
    EXPECT_EQ(owned->lifecycle.phase, TransitionPhase::failedPositionCommand());
    EXPECT_EQ(owned->lifecycle.source, PlaybackTransitionEndpoint::currentTransport());
    EXPECT_EQ(owned->lifecycle.destination, PlaybackTransitionEndpoint::pausedAnchor());

    // The protected pause names itself, and the seek is not asked.
    correctBehindTheDrawnPlayhead();
    // Counts the next call alone. The seek would still answer 9, so the identity expected below
    // has to come from the pause.
    childAsked = 0;
    owned = ownership();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->lifecycle.identity, identity.anchorGeneration);
    EXPECT_EQ(childAsked, 0);

    EXPECT_TRUE(owned->lifecycle.producersRemainCapable());
    // Recovering repeats the correction, which becomes the second in the list.
    owned->lifecycle.recover();
    EXPECT_EQ(host->corrections.size(), 2u);

    // With video, a missing renderer is enough to make the producers incapable, even though engine
    // and refresh remain.
    resources = Resources { .hasEngine = true, .hasRefresh = true, .hasVideo = true, .hasRenderer = false };
    EXPECT_FALSE(owned->lifecycle.producersRemainCapable());
    resources.reset();
    EXPECT_FALSE(owned->lifecycle.producersRemainCapable());
    // Without resources the recovery does nothing, so the count stays at 2.
    owned->lifecycle.recover();
    EXPECT_EQ(host->corrections.size(), 2u);
}

// A pause still gathering evidence is owned by stablePause; a paused transport whose anchor is
// pending or absent is owned by stableAnchor. Once the anchor exists, or while the transport moves
// without one, nothing is owned.
TEST(PauseSettlementOwnership, ASettlingOrUnanchoredPauseIsOwnedUntilItsAnchorExists)
{
    struct Capability {
        std::optional<Resources> resources;
        bool capable;
    };
    const Resources noRenderer { .hasEngine = true, .hasRefresh = true, .hasVideo = true, .hasRenderer = false };
    const Resources audioWithoutEngine { .hasEngine = false, .hasRefresh = true, .hasVideo = false };
    struct Case {
        const char* name;
        std::function<void(PauseWalk&)> setUp;
        bool transportIsPaused;
        std::optional<Owner> owner; // none: nothing is owned
        PlaybackTransitionEndpoint source = PlaybackTransitionEndpoint::provisional();
        TransitionPhase phase = TransitionPhase::stableAnchor();
        std::vector<Capability> capabilities = {};
    };
    // The settlement reason decides which resources matter. For a media load, video without a
    // renderer is not capable, while audio without an engine is. For a position operation it is
    // the other way round: the renderer may be missing, the engine may not. A paused transport
    // with no settlement begun has nothing that could bring an anchor, so even full resources do
    // not make it capable.
    const Case cases[] {
        { "an ordinary pause being sampled", [](PauseWalk& walk) { walk.play(); walk.pause(); }, false,
            Owner::stablePause, PlaybackTransitionEndpoint::currentTransport(), TransitionPhase::pauseEvidence(),
            { { allResources, true }, { noRenderer, false }, { std::nullopt, false } } },
        { "a load's first picture",
            [](PauseWalk& walk) { walk.transition.beginAnchorSettlement(walk.session->mediaSessionID(), Reason::mediaLoad, 0); },
            true, Owner::stableAnchor, PlaybackTransitionEndpoint::provisional(), TransitionPhase::stableAnchor(),
            { { allResources, true }, { noRenderer, false }, { audioWithoutEngine, true } } },
        { "a seek's anchor",
            [](PauseWalk& walk) {
                walk.transition.beginAnchorSettlement(walk.session->mediaSessionID(), Reason::positionOperation, 3);
            },
            true, Owner::stableAnchor, PlaybackTransitionEndpoint::provisional(), TransitionPhase::stableAnchor(),
            { { noRenderer, true }, { audioWithoutEngine, false } } },
        { "a paused transport without any anchor", [](PauseWalk&) {}, true, Owner::stableAnchor,
            PlaybackTransitionEndpoint::provisional(), TransitionPhase::stableAnchor(), { { allResources, false } } },
        { "an anchored pause",
            [](PauseWalk& walk) {
                // Begins a settlement and establishes its anchor at once, with position 0 and
                // serial 1, so that nothing is left to own.
                const auto pending
                    = walk.transition.beginAnchorSettlement(walk.session->mediaSessionID(), Reason::mediaLoad, 0);
                walk.transition.establishAnchor(pending, 0, 1, std::nullopt, std::nullopt);
            },
            true, std::nullopt },
        { "a moving transport without any anchor", [](PauseWalk&) {}, false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PauseWalk walk;
        c.setUp(walk);
        // Empty while the ownership is taken: whether a transition is owned does not depend on
        // resources. They are read when capability is asked for, so one ownership serves the whole
        // list.
        std::optional<Resources> resources;
        int recovered = 0;
        const auto owned = walk.transition.settlementTransitionOwnership([&] { return c.transportIsPaused; },
            [&] { return resources; }, [&] { ++recovered; });
        // Has to hold before the expected owner is dereferenced; the rows that own nothing leave
        // the loop body right after it.
        ASSERT_EQ(owned.has_value(), c.owner.has_value());
        if (!owned) {
            continue;
        }
        // A pending anchor supplies its own generation as the identity; without one, the current
        // anchor generation takes its place.
        const auto identity = walk.transition.pendingAnchor() ? walk.transition.pendingAnchor()->generation
                                                              : walk.transition.anchorGeneration();
        EXPECT_EQ(owned->transition,
            (PlaybackTransition { identity, PlaybackTransitionOperation::transitionToStablePaused(),
                PlaybackTransitionDestination::pausedAnchor() }));
        EXPECT_EQ(owned->lifecycle.identity, identity);
        EXPECT_EQ(owned->lifecycle.owner, *c.owner);
        EXPECT_EQ(owned->lifecycle.source, c.source);
        EXPECT_EQ(owned->lifecycle.destination, PlaybackTransitionEndpoint::pausedAnchor());
        EXPECT_EQ(owned->lifecycle.phase, c.phase);
        for (const auto& capability : c.capabilities) {
            resources = capability.resources;
            EXPECT_EQ(owned->lifecycle.producersRemainCapable(), capability.capable);
        }
        // Goes straight to the given callback, also where the last capability left no resources.
        // The recovery of a correction, by contrast, does nothing without them.
        owned->lifecycle.recover();
        EXPECT_EQ(recovered, 1);
    }
}

} // namespace
} // namespace orvan
