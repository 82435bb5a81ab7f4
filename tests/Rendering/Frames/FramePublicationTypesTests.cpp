/*
 * Checks the small value types that say where a published frame came from, who holds the picture
 * on screen and which capture a publication belongs to. Origins, provenances and owners are tested
 * as plain values, by their names, identities and equality. The hold lifecycle and the causal
 * lease are stateful, so their tests are sequences in which each step relies on what the one
 * before left behind. No pipeline runs here: the lease is called directly with captures built on a
 * test domain.
 */
#include "FramePipelineTestSupport.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Rendering/Frames/CausalFramePublicationLease.hpp"
#include "Rendering/Frames/FramePublicationDeliverySelection.hpp"
#include "Rendering/Frames/Holds/FramePresentationHoldLifecycle.hpp"
#include "Rendering/Frames/Holds/FramePresentationHoldSelection.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;

// The rows pair provenances and commands that disagree, to show which one decides. Media-load
// provenance wins even over a seek command. For position provenance a frame-step command changes
// the kind. Movement provenance with a load command is still a seek boundary.
TEST(FramePublicationOrigin, KindFollowsProvenanceThenCommand)
{
    auto domain = makeDomain();
    const auto movement = CausalFramePublicationProvenance::appDrivenMovement(
        { PreviewOperationToken(mediaSession(4), TransportGeneration(1), PreviewGeneration(2)), 3.0 });
    struct Case {
        FramePublicationOrigin origin;
        std::string kind;
        // Empty when the origin carries no session, as with a cached preview owned by a native
        // frame step.
        std::optional<MediaSessionID> session;
    };
    const std::vector<Case> cases {
        { FramePublicationOrigin::decoderBoundaryCapture(
              { CausalFramePublicationProvenance::mediaLoad(mediaSession(2)), seekEvidence(domain, 1) }),
            "media-load-capture", mediaSession(2) },
        { FramePublicationOrigin::decoderBoundaryCapture(
              { CausalFramePublicationProvenance::position(positionProvenance(2)), stepEvidence(domain, 2) }),
            "native-frame-step-capture", mediaSession(1) },
        { FramePublicationOrigin::decoderBoundaryCapture(positionCapture(domain, 2)), "seek-boundary-capture",
            mediaSession(1) },
        { FramePublicationOrigin::decoderBoundaryCapture({ movement, loadEvidence(domain, 3) }), "seek-boundary-capture",
            mediaSession(4) },
        { FramePublicationOrigin::movementSessionObservation(transportToken(5, 3)), "movement-session-observation",
            mediaSession(3) },
        { FramePublicationOrigin::cachedScrubPreview(Owner::scrubbing(PositionOperationToken(mediaSession(5), PositionOperationGeneration(9)))),
            "cached-scrub-preview", mediaSession(5) },
        { FramePublicationOrigin::cachedScrubPreview(Owner::nativeFrameStep()), "cached-scrub-preview", std::nullopt },
        { FramePublicationOrigin::unattributed(), "unattributed", std::nullopt },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.origin.kind(), entry.kind);
        EXPECT_EQ(entry.origin.mediaSessionID(), entry.session) << entry.kind;
    }
    // Only the movement observation hands its token back; the capture has none to give.
    EXPECT_EQ(FramePublicationOrigin::movementSessionObservation(transportToken(5)).movementToken(), transportToken(5));
    EXPECT_FALSE(FramePublicationOrigin::decoderBoundaryCapture(positionCapture(domain, 2)).movementToken());
}

TEST(PositionPublicationProvenance, AttemptAndNaNTargetMakeProvenancesDiffer)
{
    // Random so that the attempts below differ from each other. Equality needs the same attempt on
    // both sides, and an attempt is also unequal to none at all.
    const auto attempt = Uuid::random();
    EXPECT_EQ(positionProvenance(1, PositionPublicationStage::nativeFrameStep, attempt),
        positionProvenance(1, PositionPublicationStage::nativeFrameStep, attempt));
    EXPECT_NE(positionProvenance(1, PositionPublicationStage::nativeFrameStep, attempt),
        positionProvenance(1, PositionPublicationStage::nativeFrameStep, Uuid::random()));
    EXPECT_NE(positionProvenance(1, PositionPublicationStage::nativeFrameStep, attempt),
        positionProvenance(1, PositionPublicationStage::nativeFrameStep));
    const auto undefined = positionProvenance(std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal to itself, so this provenance does not even match itself. Code that looks one
    // up by equality would not find it.
    EXPECT_FALSE(undefined == undefined);
    EXPECT_EQ(positionPublicationStage("nativeFrameStep"), PositionPublicationStage::nativeFrameStep);
    // The name must match in case as well, and an unknown name gives nullopt instead of a default
    // stage.
    EXPECT_EQ(positionPublicationStage("Exact"), std::nullopt);
}

TEST(FramePresentationHoldOwner, DescriptionsAndPreviewIdentities)
{
    const PositionOperationToken position(mediaSession(2), PositionOperationGeneration(6));
    struct Case {
        Owner owner;
        std::string description;
        // True for the logical clock and scrubbing rows alone, the two owners that can be matched
        // to decoded previews.
        bool hasPreviewIdentity;
    };
    const std::vector<Case> cases {
        { Owner::settledPause(3), "settledPause", false },
        { Owner::engineDrivenTransition(transportToken(1)), "engineDrivenTransition", false },
        { Owner::logicalClock(transportToken(8)), "appDriven", true },
        { Owner::scrubbing(position), "scrubbing", true },
        { Owner::positionOperation(position), "positionOperation", false },
        { Owner::mediaReplacement(), "mediaReplacement", false },
        { Owner::frameNavigation(), "frameNavigation", false },
        { Owner::nativeFrameStep(), "nativeFrameStep", false },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.owner.diagnosticsDescription(), entry.description);
        EXPECT_EQ(entry.owner.decodedPreviewIdentity().has_value(), entry.hasPreviewIdentity) << entry.description;
    }
    // The identity is made of the session and the generation: transportToken(8) belongs to session
    // 1, which gives the pair 1 and 8.
    EXPECT_EQ(Owner::logicalClock(transportToken(8)).decodedPreviewIdentity(),
        (Owner::DecodedPreviewIdentity { mediaSession(1), 8 }));
    // The number is part of the owner, so one settled pause cannot release the hold of another.
    EXPECT_NE(Owner::settledPause(1), Owner::settledPause(2));
}

TEST(FramePresentationHoldLifecycle, MediaReplacementIsTheStrongestHold)
{
    FramePresentationHoldLifecycle hold;
    // With nothing held, a release without a requester succeeds, while one in an owner's name
    // fails because that owner holds nothing.
    EXPECT_TRUE(hold.release(std::nullopt)) << "an absent requester ends nothing successfully";
    EXPECT_FALSE(hold.release(Owner::frameNavigation()));
    EXPECT_TRUE(hold.acquire(Owner::frameNavigation()));
    // Acquiring again as the current owner succeeds and does not stack: the single release at the
    // end of the test is enough.
    EXPECT_TRUE(hold.acquire(Owner::frameNavigation()));
    EXPECT_FALSE(hold.release(Owner::nativeFrameStep()));
    // A replacement takes over a hold that another owner still has. After that no other owner gets
    // it, and frame navigation can no longer release it.
    EXPECT_TRUE(hold.acquire(Owner::mediaReplacement()));
    for (const auto& other : { Owner::settledPause(1), Owner::frameNavigation(), Owner::nativeFrameStep() })
        EXPECT_FALSE(hold.acquire(other));
    EXPECT_TRUE(hold.acquire(Owner::mediaReplacement()));
    // Unlike the first release in this test, a missing requester now fails, because somebody holds
    // the picture.
    EXPECT_FALSE(hold.release(std::nullopt));
    EXPECT_FALSE(hold.release(Owner::frameNavigation()));
    // The argument says whether the core changed. A replacement's hold survives that, since it has
    // to last until its owner releases it.
    hold.rendererConfigurationChanged(true);
    EXPECT_EQ(hold.owner, Owner::mediaReplacement());
    EXPECT_TRUE(hold.release(Owner::mediaReplacement()));
    EXPECT_FALSE(hold.isHeld());
}

TEST(FramePresentationHoldLifecycle, CoreChangeDropsEveryOtherOwner)
{
    FramePresentationHoldLifecycle hold;
    hold.acquire(Owner::positionOperation(PositionOperationToken(mediaSession(1), PositionOperationGeneration(1))));
    // A change of configuration on the same core leaves the hold alone; only the change of core
    // below drops it.
    hold.rendererConfigurationChanged(false);
    EXPECT_TRUE(hold.isHeld());
    hold.rendererConfigurationChanged(true);
    EXPECT_FALSE(hold.isHeld());
}

class CausalLease : public ::testing::Test {
protected:
    std::shared_ptr<MPVDecoderExecutionDomain> domain = makeDomain();
    CausalFramePublicationLease lease;
};

TEST_F(CausalLease, PublishesOnlyTheExpectedCaptureUnderItsRevision)
{
    const auto capture = positionCapture(domain, 2);
    lease.expect(capture.provenance, capture.evidence);
    // Moves the revision on, so that the later evidence differs from the expected one in its
    // ticket although provenance and target are the same.
    domain->invalidate();
    const CausalFrameCapture later { capture.provenance, seekEvidence(domain, 2) };
    EXPECT_FALSE(lease.publish(later, 3, 10));
    // A refused publication leaves the expectation in place, so the right capture can still
    // arrive.
    EXPECT_EQ(lease.expectedCapture, capture);

    // Succeeds although the domain has moved on: the capture is compared with the expected one,
    // not with the domain's current revision. Slot 3 is now protected under serial 10.
    EXPECT_TRUE(lease.publish(capture, 3, 10));
    EXPECT_FALSE(lease.expectedCapture);
    EXPECT_EQ(lease.protectedSlot(), 3);
    // A wrong serial takes nothing away. The right one then returns slot 3 and leaves the lease
    // equal to a new one.
    EXPECT_EQ(lease.accept(capture.provenance, 11), std::nullopt);
    EXPECT_EQ(lease.accept(capture.provenance, 10), 3);
    EXPECT_EQ(lease, CausalFramePublicationLease {});
}

TEST_F(CausalLease, ExpectingDropsAWaitingPublication)
{
    const auto first = positionCapture(domain, 2);
    lease.expect(first.provenance, first.evidence);
    ASSERT_TRUE(lease.publish(first, 1, 5));
    const auto second = positionCapture(domain, 4);
    // A new expectation replaces the old publication even though nobody accepted it, so slot 1
    // loses its protection and serial 5 can no longer be accepted.
    lease.expect(second.provenance, second.evidence);
    EXPECT_EQ(lease.protectedSlot(), std::nullopt);
    EXPECT_EQ(lease.accept(first.provenance, 5), std::nullopt);
    EXPECT_EQ(lease.expected(), second.provenance);
}

TEST_F(CausalLease, DiscardsMatchTheirOwnPart)
{
    const auto capture = mediaLoadCapture(domain, 0);
    lease.expect(capture.provenance, capture.evidence);
    ASSERT_TRUE(lease.publish(capture, 2, 9));

    // Serial and evidence must both fit: 8 is not the published 9, and the second call has the
    // right serial but a ticket from another domain.
    lease.discardPublication(8, capture.evidence);
    lease.discardPublication(9, loadEvidence(makeDomain(), 0));
    EXPECT_TRUE(lease.publication) << "another serial or another domain leaves it";
    lease.discardPublication(9, seekEvidence(domain, 5));
    EXPECT_FALSE(lease.publication) << "same domain and revision, whatever the command";

    lease.expect(capture.provenance, capture.evidence);
    // The predicate returns true for what is to be dropped. It is false for a media load, so this
    // expectation stays.
    lease.discard([](const CausalFramePublicationProvenance& provenance) { return !provenance.isMediaLoad(); });
    EXPECT_TRUE(lease.expectedCapture);
    // A rejection must name the expected capture itself; another one returns false and changes
    // nothing.
    EXPECT_FALSE(lease.reject(positionCapture(domain, 0)));
    EXPECT_TRUE(lease.reject(capture));
    EXPECT_FALSE(lease.expectedCapture);
}

TEST(FramePublicationDeliverySelection, RetainedPictureStandsInOnlyForReplacementAndSteps)
{
    struct Case {
        std::optional<Owner> owner;
        std::optional<FrameSlotIndex> retained;
        std::optional<FrameSlotIndex> expected;
    };
    // The published slot is 1 in every row. Slot 3 replaces it only when there is a retained
    // picture and the owner is a replacement or a native step.
    const std::vector<Case> cases {
        { Owner::mediaReplacement(), 3, 3 },
        { Owner::nativeFrameStep(), 3, 3 },
        { Owner::mediaReplacement(), std::nullopt, 1 },
        { Owner::frameNavigation(), 3, 1 },
        { std::nullopt, 3, 1 },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(FramePublicationDeliverySelection::slot(entry.owner, 1, entry.retained), entry.expected);
    // A held slot is taken as it is. Without one the result is empty, and the second slot is not
    // used as a fallback.
    EXPECT_EQ(FramePresentationHoldSelection::slot(2, 4), 2);
    EXPECT_EQ(FramePresentationHoldSelection::slot(std::nullopt, 4), std::nullopt);
}

} // namespace
} // namespace orvan
