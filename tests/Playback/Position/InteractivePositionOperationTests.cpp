/*
 * Checks which results a scrub takes as its own: publications that match its current work, and
 * keyframes close enough to stand in for the requested target. The fixture holds one
 * InteractivePositionOperation; the tests set its session, seek requests and prepared result
 * directly and then ask whether a publication or keyframe is accepted. A request is pending after
 * submit() and in flight after beginNext(). The two are consulted separately, so the order of the
 * submit, begin, complete and cancel calls matters.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Position/InteractivePositionOperation.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orvan {
namespace {

using Ordering = FramePresentationSession::FollowOrdering;
using Direction = FramePresentationSession::Direction;
using Progress = ScrubPublicationProgress;

class ScrubOperation : public ::testing::Test {
protected:
    // The session gets the same token that provenance() hands out, so whether a publication is
    // accepted turns on its target and the state of the work, not on the token.
    ScrubOperation()
    {
        scrub.session.token = token;
        scrub.session.logicalOrigin = 4;
        scrub.session.ordering = FramePresentationSession(Ordering::adaptive(), 4, 1);
    }

    static InteractiveSeekRequest request(double target, ApproximateSeekPolicy policy)
    {
        return { target, policy, 0 };
    }
    // Keyframes within 0.5 s of the target, for 0.25 s.
    static ApproximateSeekPolicy keyframes(bool intermediary, std::optional<double> origin = std::nullopt)
    {
        return ApproximateSeekPolicy(0.5, 0.25, intermediary, origin, ApproximateSeekPolicy::Acquisition::standard());
    }
    // submit() makes the request pending and beginNext() puts it in flight under the number 1, the
    // number that complete(1) refers to later. Tests that already have a request in flight cancel
    // it before calling this.
    void sendInFlight(double target, ApproximateSeekPolicy policy = ApproximateSeekPolicy::exactWithIntermediaryFrames())
    {
        scrub.seekUpdates.submit(request(target, policy));
        scrub.seekUpdates.beginNext(1);
    }
    PositionPublicationProvenance provenance(double target) const
    {
        return { token, target, PositionPublicationStage::exact };
    }
    // The ticket records the domain's observation revision at this moment, so the result counts
    // only until the domain is invalidated.
    void prepare(double position)
    {
        scrub.prepared = PreparedPositionResult { position,
            { MPVDecoderTicket(domain, domain->observationRevision()), 3,
                MPVDecoderFrameEvidence::Seek { position, true }, true, position } };
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    PositionOperationToken token { MediaSessionID(Uuid::random()), PositionOperationGeneration(9) };
    InteractivePositionOperation scrub;
};

// With no latest target set, the final target is the origin 4. An accepted keyframe carries a
// position too but does not count as a settled presentation, whereas Settled does.
TEST_F(ScrubOperation, ANewScrubStandsOnItsOriginAndItsProgressNamesItsPicture)
{
    EXPECT_EQ(scrub.session.finalTarget(), 4);
    EXPECT_EQ(scrub.session.completion.purpose(), std::nullopt);
    const Progress accepted { Progress::AcceptedKeyframe { 5, 12 } };
    const Progress settled { Progress::Settled { 5, std::nullopt } };
    EXPECT_EQ(accepted.settledPresentation(), std::nullopt);
    EXPECT_EQ(settled.settledPresentation(), (Progress::Presentation { 5, std::nullopt }));
    EXPECT_TRUE(Progress { Progress::AwaitingScrubRefinement {} }.isCachedPreview());
    EXPECT_TRUE(Progress { Progress::FinishingScrubDecode {} }.hasNativeScrubDecode());
    EXPECT_EQ(ScrubSessionCompletion::committedInputEnded(CommittedScrubPurpose::gesture()).presentationPhase(),
        FramePresentationSession::AdmissionPhase::finalDestination);
}

TEST_F(ScrubOperation, AcceptsOnlyThePublicationsOfItsCurrentWork)
{
    scrub.session.latestTarget = 6;
    sendInFlight(5);
    EXPECT_TRUE(scrub.acceptsPublication(provenance(5)));
    EXPECT_FALSE(scrub.acceptsPublication(provenance(6))) << "the final target, but not the request in flight";

    // From here on nothing is in flight, and a publication for 6 needs three things together: the
    // input has ended, a prepared result for 6 is usable and no request is pending. The steps
    // below add and remove them in turn.
    scrub.seekUpdates.complete(1);
    EXPECT_FALSE(scrub.acceptsPublication(provenance(6))) << "input continues";
    scrub.session.completion = ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position());
    prepare(6);
    EXPECT_TRUE(scrub.acceptsPublication(provenance(6)));
    scrub.seekUpdates.submit(request(6, ApproximateSeekPolicy::exactWithoutIntermediaryFrames()));
    EXPECT_FALSE(scrub.acceptsPublication(provenance(6))) << "a request is still pending";
    scrub.seekUpdates.discardPendingValue();
    // Invalidating the domain makes the ticket in the prepared result stale. The result itself
    // stays stored, so preparedTarget() has to be asked; testing prepared for a value is not
    // enough.
    domain->invalidate();
    EXPECT_EQ(scrub.preparedTarget(), std::nullopt);
    EXPECT_TRUE(scrub.prepared.has_value());
    EXPECT_FALSE(scrub.acceptsPublication(provenance(6)));
}

TEST_F(ScrubOperation, AKeyframeIsAcceptedOnlyInsideItsRequestsWindow)
{
    struct Case {
        const char* name;
        ApproximateSeekPolicy policy;
        double position;
        double elapsed;
        bool accepted;
    };
    // The target is 10, so 9.6 is 0.4 away and inside the 0.5 s window, while 9.4 is 0.6 away. An
    // interval of 0 refuses even an elapsed time of 0. With an origin, the keyframe must lie on
    // the way to the target: 9.6 is between 8 and 10 but behind 9.8, and an origin at 10 leaves no
    // way to go.
    const Case cases[] {
        { "near enough and in time", keyframes(true), 9.6, 0.1, true },
        { "elapsed equal to the interval", keyframes(true), 9.6, 0.25, true },
        { "too late", keyframes(true), 9.6, 0.3, false },
        { "too far", keyframes(true), 9.4, 0.1, false },
        { "no decision interval", ApproximateSeekPolicy(0.5, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::standard()),
            9.6, 0, false },
        { "toward the target from its origin", keyframes(true, 8.0), 9.6, 0.1, true },
        { "behind its origin", keyframes(true, 9.8), 9.6, 0.1, false },
        { "origin at the target", keyframes(true, 10.0), 9.6, 0.1, false },
    };
    for (const auto& c : cases) {
        // Clears the request of the previous row, so that only this row's policy can decide the
        // result.
        scrub.seekUpdates.cancel();
        sendInFlight(10, c.policy);
        EXPECT_EQ(scrub.requestAcceptingKeyframe(c.position, c.elapsed).has_value(), c.accepted) << c.name;
    }
}

TEST_F(ScrubOperation, TheScrubOrderingDecidesWhichKeyframesMayStandIn)
{
    sendInFlight(10, keyframes(true));
    // The drawn frame is at 9.7, so 9.6 and 9.8 lie on either side of it while both are within 0.5
    // of the target 10. Their distance therefore never explains a refusal below.
    scrub.session.ordering = FramePresentationSession(Ordering::scrubFollowing(Direction::forward), 9.7, 1);
    EXPECT_FALSE(scrub.requestAcceptingKeyframe(9.6, 0.1)) << "behind the drawn frame";
    EXPECT_TRUE(scrub.requestAcceptingKeyframe(9.8, 0.1));
    scrub.session.completion = ScrubSessionCompletion::committedInputEnded(CommittedScrubPurpose::position());
    EXPECT_TRUE(scrub.requestAcceptingKeyframe(9.6, 0.1)) << "the ordering no longer applies";
    // Ended continuous input refuses even 9.8, which was accepted earlier in this test, while
    // committed input accepted the frame behind the drawn one.
    scrub.session.completion = ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position());
    EXPECT_FALSE(scrub.requestAcceptingKeyframe(9.8, 0.1));

    scrub.session.completion = ScrubSessionCompletion::active();
    scrub.session.ordering = FramePresentationSession(Ordering::fixed(Direction::forward), 9.7, 1);
    EXPECT_FALSE(scrub.requestAcceptingKeyframe(9.8, 0.1)) << "intermediary frames under a fixed ordering";
    EXPECT_TRUE(scrub.allowsIntermediaryKeyframes());
    // The request in flight allows intermediary frames and the pending one does not, so the answer
    // shows which of the two is consulted.
    scrub.seekUpdates.submit(request(10, keyframes(false)));
    EXPECT_TRUE(scrub.allowsIntermediaryKeyframes()) << "a fixed ordering follows the request in flight";
    scrub.session.ordering = FramePresentationSession(Ordering::adaptive(), 9.7, 1);
    EXPECT_FALSE(scrub.allowsIntermediaryKeyframes()) << "a scrub ordering follows the pending request";

    scrub.session.ordering = FramePresentationSession(Ordering::fixed(Direction::forward), 9.7, 1);
    scrub.seekUpdates.cancel();
    // Without intermediary frames in the request in flight, the fixed ordering accepts 9.8, which
    // it refused above, and still refuses 9.6 behind the drawn 9.7.
    sendInFlight(10, keyframes(false));
    EXPECT_TRUE(scrub.requestAcceptingKeyframe(9.8, 0.1));
    EXPECT_FALSE(scrub.requestAcceptingKeyframe(9.6, 0.1));
    scrub.seekUpdates.submit(request(10, keyframes(false)));
    EXPECT_FALSE(scrub.requestAcceptingKeyframe(9.8, 0.1)) << "a pending request without intermediary frames";
}

} // namespace
} // namespace orvan
