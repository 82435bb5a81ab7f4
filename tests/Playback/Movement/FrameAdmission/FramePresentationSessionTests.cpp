/*
 * Exercises the rules that decide whether a frame is shown, kept for later or dropped while the
 * display chases a moving target. A session starts from the frame already drawn; a frame chosen
 * for showing is pinned, and its position becomes the drawn one when a draw is reported with the
 * same serial. Targets that arrive before that draw can widen a range still to be shown, and scrub
 * input sets the direction that counts as progress. Asking for a disposition works on a constant
 * session, so the caller has to report what it then did with the frame.
 */
#include "Playback/Movement/FrameAdmission/FramePresentationSession.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace orvan {
namespace {

using Session = FramePresentationSession;
using Disposition = Session::Disposition;
using Ordering = Session::FollowOrdering;
using AdmissionPhase = Session::AdmissionPhase;
using Evidence = PositionAdmissionContracts::PositionEvidence;
using Range = Session::UnpresentedTargetRange;
constexpr auto forward = Session::Direction::forward;
constexpr auto backward = Session::Direction::backward;

PresentationFrame sampled(std::uint64_t serial, double position) { return { serial, Evidence::sampled(position) }; }
PresentationFrame exact(std::uint64_t serial, double position) { return { serial, Evidence::exactTarget(position) }; }

TEST(FramePresentationSession, AFrameNearerTheTargetOvertakesTheOneWaitingToBeDrawn)
{
    Session session(Ordering::fixed(forward), 8.5, 1);
    session.didPin(sampled(2, 9.0));
    struct Case {
        PresentationFrame frame;
        Disposition expected;
    };
    // The pending frame at 9.0, not the drawn one at 8.5, is the measure: 8.8 would be progress
    // over what is on screen but lies behind what is about to be shown. 10.5 is past the target
    // 10.0 and is kept for when the target gets there.
    const Case cases[] {
        { sampled(3, 9.8), Disposition::present },
        { sampled(4, 8.8), Disposition::discard },
        { sampled(5, 10.5), Disposition::retain },
        { sampled(2, 9.0), Disposition::discard }, // the pending draw itself
        { exact(6, 10.0), Disposition::present },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session.disposition(c.frame, 10.0, AdmissionPhase::preview, 2.0), c.expected) << c.frame.position();
    }
    // Without a lag limit nothing overtakes the pending draw.
    EXPECT_EQ(session.disposition(sampled(3, 9.8), 10.0, AdmissionPhase::preview, std::nullopt), Disposition::retain);
}

TEST(FramePresentationSession, TheLagLimitAndTheFinalDestinationComeBeforeTheOrderedRule)
{
    const Session session(Ordering::fixed(forward), 9.0, 1);
    struct Case {
        PresentationFrame frame;
        double target;
        AdmissionPhase phase;
        std::optional<double> maximumLag;
        Disposition expected;
    };
    // With a limit of 0.5, 9.4 is 0.6 behind the target and dropped, while 9.6 is 0.4 behind and
    // shown. The final destination asks for more than closeness: the evidence must be an exact
    // target and the position must match exactly, so a sampled 10.0 and an exact 10.0 + 1e-9 are
    // both dropped.
    const Case cases[] {
        { sampled(2, 9.4), 10.0, AdmissionPhase::preview, 0.5, Disposition::discard },
        { sampled(2, 9.6), 10.0, AdmissionPhase::preview, 0.5, Disposition::present },
        { sampled(2, 9.4), 10.0, AdmissionPhase::preview, std::nullopt, Disposition::present },
        { sampled(2, 10.0), 10.0, AdmissionPhase::finalDestination, std::nullopt, Disposition::discard },
        { exact(2, 10.0 + 1e-9), 10.0, AdmissionPhase::finalDestination, std::nullopt, Disposition::discard },
        { exact(2, 10.0), 10.0, AdmissionPhase::finalDestination, std::nullopt, Disposition::present },
        { sampled(2, std::numeric_limits<double>::quiet_NaN()), 10.0, AdmissionPhase::preview, std::nullopt,
            Disposition::discard },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session.disposition(c.frame, c.target, c.phase, c.maximumLag), c.expected) << c.frame.position();
    }
    EXPECT_TRUE(session.isObsolete(sampled(2, 9.4), 10.0, 0.5));
    EXPECT_FALSE(session.isObsolete(sampled(2, 9.4), 10.0, std::nullopt));
}

TEST(FramePresentationSession, TheFirstDrawOfAStartingScrubEstablishesItsDirection)
{
    Session session(Ordering::adaptive(), 5.0, 1);
    // The second argument makes an adaptive session wait in the starting state; with false, as in
    // the next test, it goes straight to following.
    EXPECT_TRUE(session.followScrubInput(backward, true));
    EXPECT_EQ(session.ordering(), Ordering::scrubStarting(backward));
    session.targetChanged(4.0);
    session.targetChanged(std::numeric_limits<double>::infinity());
    session.targetChanged(3.0);
    EXPECT_EQ(session.unpresentedTargets(), (Range { 3.0, 4.0 }));

    const auto frame = sampled(2, 3.5);
    ASSERT_EQ(session.disposition(frame, 3.0, AdmissionPhase::preview, std::nullopt), Disposition::present);
    session.didPin(frame);
    EXPECT_FALSE(session.frameDrawn(9, 3.0)); // another serial changes nothing
    EXPECT_EQ(session.ordering(), Ordering::scrubStarting(backward));
    EXPECT_TRUE(session.frameDrawn(2, 3.0));
    EXPECT_EQ(session.ordering(), Ordering::scrubFollowing(backward));
    EXPECT_EQ(session.unpresentedTargets(), std::nullopt);
    EXPECT_EQ(session.position(2), 3.5);
    EXPECT_EQ(session.position(std::nullopt), std::nullopt);
    EXPECT_EQ(session.establishedScrubDirection(), backward);

    // Moving backward from the drawn 3.5, a target of 3.0 lies ahead and 4.0 behind.
    EXPECT_TRUE(session.canAdvanceScrub(3.0));
    EXPECT_FALSE(session.canAdvanceScrub(4.0));
    session.targetChanged(1.0); // only admitted by range
    EXPECT_EQ(session.unpresentedTargets(), std::nullopt);
}

TEST(FramePresentationSession, FollowingScrubInputChangesTheOrderingOnlyForANewDirection)
{
    Session following(Ordering::scrubFollowing(forward), 5.0, 1);
    EXPECT_FALSE(following.followScrubInput(forward, false));
    EXPECT_EQ(following.ordering(), Ordering::scrubFollowing(forward));
    // A session that already follows turns round at once: the argument that made an adaptive one
    // start does not send it back to the starting state.
    EXPECT_TRUE(following.followScrubInput(backward, true));
    EXPECT_EQ(following.ordering(), Ordering::scrubFollowing(backward));

    Session adaptive(Ordering::adaptive(), 5.0, 1);
    EXPECT_TRUE(adaptive.followScrubInput(forward, false));
    EXPECT_EQ(adaptive.ordering(), Ordering::scrubFollowing(forward));
}

TEST(FramePresentationSession, AnAdaptiveDrawCollapsesTheRangeToTheCurrentTarget)
{
    Session session(Ordering::adaptive(), 5.0, 1);
    session.targetChanged(7.0);
    session.didPin(sampled(2, 6.0));
    // An adaptive session keeps a range after the draw, shrunk to the target passed in, whereas a
    // scrub drops it. The earlier 7.0 no longer counts.
    EXPECT_TRUE(session.frameDrawn(2, 7.5));
    EXPECT_EQ(session.unpresentedTargets(), (Range { 7.5, 7.5 }));
    session.inputEnded(8.0);
    EXPECT_EQ(session.unpresentedTargets(), (Range { 8.0, 8.0 }));
}

TEST(FramePresentationSession, OneRetainedFramePerPositionAndItsPresentationWhenTheTargetArrives)
{
    Session session(Ordering::fixed(forward), 9.0, 1);
    const auto ahead = sampled(2, 10.5);
    ASSERT_EQ(session.disposition(ahead, 10.0, AdmissionPhase::preview, std::nullopt), Disposition::retain);
    session.didRetain(ahead);
    EXPECT_EQ(session.retainedFrameToPresent(10.0, std::nullopt), std::nullopt);
    EXPECT_EQ(session.retainedFrameToPresent(10.6, std::nullopt), ahead);
    // Pinning the frame empties the retained slot, so it is not offered a second time.
    session.didPin(ahead);
    EXPECT_EQ(session.retainedCandidate(), std::nullopt);

    Session scrub(Ordering::adaptive(), 5.0, 1);
    scrub.didRetain(sampled(2, 9.0005));
    // Nearer the target than the retained frame, but at its position.
    EXPECT_EQ(scrub.disposition(sampled(3, 9.0), 6.0, AdmissionPhase::preview, std::nullopt), Disposition::discard);
    // 8.5 is a different position and nearer to the target, so it is worth keeping over 9.0005.
    EXPECT_EQ(scrub.disposition(sampled(3, 8.5), 6.0, AdmissionPhase::preview, std::nullopt), Disposition::retain);
}

TEST(FramePresentationSession, ADecodedPreviewStartsBetweenTheDrawnFrameAndTheTarget)
{
    const Session forwardSession(Ordering::fixed(forward), 9.0, 1);
    // The start is the later of target minus limit and the drawn position: 10.0 - 0.5 is 9.5, but
    // 10.0 - 2.0 would fall behind the frame at 9.0. Backward, the limit is added instead, 8.0 +
    // 0.5. A target already reached, a limit of 0 or a session without a direction gives no start.
    EXPECT_EQ(forwardSession.decodedPreviewBoundary(10.0, 0.5), 9.5);
    EXPECT_EQ(forwardSession.decodedPreviewBoundary(10.0, 2.0), 9.0);
    EXPECT_EQ(forwardSession.decodedPreviewBoundary(9.0, 2.0), std::nullopt);
    EXPECT_EQ(forwardSession.decodedPreviewBoundary(10.0, 0), std::nullopt);
    const Session backwardSession(Ordering::fixed(backward), 9.0, 1);
    EXPECT_EQ(backwardSession.decodedPreviewBoundary(8.0, 0.5), 8.5);
    EXPECT_EQ(Session(Ordering::adaptive(), 9.0, 1).decodedPreviewBoundary(10.0, 0.5), std::nullopt);
}

} // namespace
} // namespace orvan
