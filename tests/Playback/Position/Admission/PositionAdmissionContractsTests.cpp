/*
 * Checks the rules that decide whether a frame is presented, retained or discarded, and when a
 * position command counts as complete. follow() is tested twice: against a table of written
 * expectations, and against OrderedFramePresentation::disposition() as the reference for fixed
 * orderings. A further test follows a range of targets as it grows and collapses. The Completion
 * fixture then builds evidence tied to one operation, and canComplete() has to find the
 * settlement, and where required the pictures and a stable position, in agreement with it.
 */
#include "NonNumberValues.hpp"
#include "Playback/Position/Admission/PositionAdmissionContracts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace orvan {
namespace {

using namespace PositionAdmissionContracts;

using test::infinity;
using test::nan;
const auto forward = Direction::forward;

// One row of the table. After the name, the fields stand in the order of follow()'s parameters,
// followed by the expected result. An empty range or retained value means that there is none.
struct FollowCase {
    const char* name;
    PositionEvidence candidate;
    double target;
    double lastDrawn;
    FollowOrdering ordering;
    std::optional<UnpresentedTargetRange> range;
    std::optional<double> retained;
    double tolerance;
    Disposition expected;
};

TEST(PositionAdmission, FollowAdmitsFramesByOrderOrByTheRangeOfTargetsPassed)
{
    const auto sampled = PositionEvidence::sampled;
    const auto exact = PositionEvidence::exactTarget;
    const auto starting = FollowOrdering::scrubStarting(forward);
    const auto adaptive = FollowOrdering::adaptive();
    // With the target 6 and the drawn 5 both inside it, the hull is 4 to 9, so 8.5 is presented
    // although it lies past the target. In the row with target 10 the hull reaches to 10, and 11
    // is still outside.
    const UnpresentedTargetRange passed { 4, 9 };
    // A sampled frame past the target and outside the hull is retained unless the one already kept
    // is nearer: with target 6, 9.5 is retained against 9.8 and discarded against 9.2. A tie, as
    // with 12 against 12, still gives retain. At the drawn position only an exact frame is
    // presented. A tolerance of −1 counts as 0, so 10.0005 falls outside a hull of 10 to 10.
    const FollowCase cases[] {
        // The hull of the targets passed, the target and the frame drawn.
        { "inside the hull", sampled(8.5), 6, 5, starting, passed, {}, 0.001, Disposition::present },
        { "at the hull's edge", sampled(3.9995), 6, 5, starting, passed, {}, 0.001, Disposition::present },
        { "overshoot, nothing retained", sampled(9.5), 6, 5, starting, passed, {}, 0.001, Disposition::retain },
        { "overshoot nearer than the retained", sampled(9.5), 6, 5, starting, passed, 9.8, 0.001,
            Disposition::retain },
        { "overshoot beyond the retained", sampled(9.5), 6, 5, starting, passed, 9.2, 0.001, Disposition::discard },
        { "an exact frame outside the hull", exact(11), 10, 5, starting, passed, {}, 0.001, Disposition::discard },
        { "a reversed range", sampled(6), 6, 5, adaptive, UnpresentedTargetRange { 9, 4 }, {}, 0.001,
            Disposition::discard },
        { "at the drawn position", sampled(10.0005), 10, 10, adaptive, {}, {}, 0.001, Disposition::discard },
        { "the exact frame at the drawn position", exact(10), 10, 10, adaptive, {}, {}, 0.001,
            Disposition::present },
        { "target on the drawn frame keeps the retained", sampled(12), 10, 10, adaptive, {}, 12, 0.001,
            Disposition::retain },
        { "overshoot backward", sampled(2), 3, 5, adaptive, {}, 1, 0.001, Disposition::retain },
        // Fixed and following orderings take the ordered rule.
        { "ordered, between drawn and target", sampled(9.5), 10, 9, FollowOrdering::fixed(forward), {}, {}, 0.001,
            Disposition::present },
        { "ordered, behind the drawn frame", sampled(8.5), 10, 9, FollowOrdering::scrubFollowing(forward), {}, {},
            0.001, Disposition::discard },
        { "ordered, ahead of the target", sampled(10.5), 10, 9, FollowOrdering::fixed(forward), {}, {}, 0.001,
            Disposition::retain },
        // What is not a number admits nothing; a negative tolerance is 0.
        { "target not a number", sampled(9.5), nan, 9, FollowOrdering::fixed(forward), {}, {}, 0.001,
            Disposition::discard },
        { "last drawn infinite", sampled(9.5), 10, infinity, adaptive, {}, {}, 0.001, Disposition::discard },
        { "retained infinite", sampled(9.5), 10, 9, adaptive, {}, infinity, 0.001, Disposition::discard },
        { "candidate not a number", sampled(nan), 10, 9, adaptive, {}, {}, 0.001, Disposition::discard },
        { "tolerance not a number", sampled(9.5), 10, 9, adaptive, {}, {}, nan, Disposition::discard },
        { "tolerance infinite", sampled(9.5), 10, 9, adaptive, {}, {}, infinity, Disposition::discard },
        { "range bound infinite", sampled(6), 6, 5, adaptive, UnpresentedTargetRange { 4, infinity }, {}, 0.001,
            Disposition::discard },
        { "negative tolerance, ordered", sampled(9.5), 10, 9, FollowOrdering::fixed(forward), {}, {}, -1,
            Disposition::present },
        { "negative tolerance, at the drawn position", exact(10), 10, 10, adaptive, {}, {}, -1,
            Disposition::present },
        { "negative tolerance, just past the hull", sampled(10.0005), 10, 10, adaptive, {}, {}, -1,
            Disposition::discard },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(follow(c.candidate, c.target, c.lastDrawn, c.ordering, c.range, c.retained, c.tolerance),
            c.expected)
            << c.name;
    }
}

// Six candidates, exact or sampled, with or without a retained 10.5, make 24 comparisons. The
// candidates lie on both sides of the drawn 9 and the target 10, and 9.0005 and 10.0005 are within
// the tolerance of those two.
TEST(PositionAdmission, FixedOrderingIsTheOrderedDispositionWithTheExactHitFlag)
{
    for (const double candidate : { 8.0, 9.0005, 9.5, 10.0, 10.0005, 11.0 }) {
        for (const bool isExact : { false, true }) {
            for (const std::optional<double> retained : { std::optional<double>(), std::optional(10.5) }) {
                const auto evidence = isExact ? PositionEvidence::exactTarget(candidate) : PositionEvidence::sampled(candidate);
                // The exact-hit flag needs true equality: an exact frame at 10.0005 is within the
                // tolerance of 10 but does not count as a hit. The argument orders differ, since
                // disposition() takes the retained position second and follow() takes it sixth.
                EXPECT_EQ(follow(evidence, 10, 9, FollowOrdering::fixed(forward), std::nullopt, retained, 0.001),
                    OrderedFramePresentation::disposition(candidate, retained, 10, 9, forward,
                        isExact && candidate == 10, 0.001))
                    << candidate << " exact " << isExact;
            }
        }
    }
}

// including() returns the widened range, which is why the calls can be chained and the result is
// assigned. Adding 3 to the range 5 to 5 gives 3 to 5, and adding 8 gives 3 to 8. NaN and minus
// infinity are skipped; an infinite bound would make follow() discard the frame.
TEST(PositionAdmission, AnUnpresentedRangeGrowsWithFiniteTargetsAndCollapsesOnADraw)
{
    UnpresentedTargetRange range { 5, 5 };
    range = range.including(3).including(8).including(nan).including(-infinity);
    EXPECT_EQ(range, (UnpresentedTargetRange { 3, 8 }));
    EXPECT_EQ(range.afterDraw(6), (UnpresentedTargetRange { 6, 6 }));
}

class Completion : public ::testing::Test {
protected:
    // Two results differ in nothing but the generation, so provenance(6) stands for another
    // operation on the same media, and a mismatch with provenance(7) comes from the generation
    // alone.
    CausalFramePublicationProvenance provenance(std::uint64_t generation) const
    {
        return CausalFramePublicationProvenance::position(
            { PositionOperationToken(media, PositionOperationGeneration(generation)), 2.5,
                PositionPublicationStage::exact });
    }
    static MPVSeekSettlement settlement(MPVSeekSettlement::Pipeline pipeline, bool reply)
    {
        return { pipeline, reply };
    }

    // Drawn once for each fixture and shared by its provenances. A fresh id inside provenance()
    // would make even equal generations differ.
    MediaSessionID media { Uuid::random() };
};

// The settlement is needed whatever the requirement: the pipeline has restarted, the reply is
// there and the provenance is the current one. audio asks for no more, pausedAudio adds a stable
// position, video adds matching accepted and drawn pictures, and pausedVideo needs both.
TEST_F(Completion, ACommandCompletesOnItsOwnSettlementAndWhatItsRequirementAsks)
{
    using Pipeline = MPVSeekSettlement::Pipeline;
    using Requirement = CompletionRequirement;
    const auto current = provenance(7);
    const CommandEvidence settled { current, settlement(Pipeline::restarted, true) };
    // Accepted and drawn evidence must agree in number and in provenance. 41 accepted with 42
    // drawn fails, and so does stale42, which has the right number under generation 6.
    const PublicationEvidence shown41 { current, 41 };
    const PublicationEvidence shown42 { current, 42 };
    const PublicationEvidence stale42 { provenance(6), 42 };
    struct Case {
        const char* name;
        CommandEvidence command;
        std::optional<PublicationEvidence> accepted;
        std::optional<PublicationEvidence> drawn;
        // A value being present is not enough: the pausedVideo row with infinity is refused.
        std::optional<double> stable;
        Requirement requirement;
        bool expected;
    };
    const Case cases[] {
        { "audio needs only the settlement", settled, {}, {}, {}, Requirement::audio, true },
        { "still seeking", { current, settlement(Pipeline::seeking, true) }, shown42, shown42, 2.5,
            Requirement::audio, false },
        { "restarted without a reply", { current, settlement(Pipeline::restarted, false) }, shown42, shown42, 2.5,
            Requirement::audio, false },
        { "another operation's command", { provenance(6), settlement(Pipeline::restarted, true) }, shown42, shown42,
            2.5, Requirement::audio, false },
        { "accepted 41, drawn 42", settled, shown41, shown42, 2.5, Requirement::pausedVideo, false },
        { "accepted and drawn 42, stable position infinite", settled, shown42, shown42, infinity,
            Requirement::pausedVideo, false },
        { "accepted and drawn 42, stable", settled, shown42, shown42, 2.5, Requirement::pausedVideo, true },
        { "video needs no stable position", settled, shown42, shown42, {}, Requirement::video, true },
        { "nothing drawn", settled, shown42, {}, 2.5, Requirement::video, false },
        { "drawn under another provenance", settled, shown42, stale42, 2.5, Requirement::video, false },
        { "paused audio without a stable position", settled, {}, {}, {}, Requirement::pausedAudio, false },
        { "paused audio, stable", settled, {}, {}, 2.5, Requirement::pausedAudio, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canComplete(current, c.command, c.accepted, c.drawn, c.stable, c.requirement), c.expected) << c.name;
    }
    // Apart from the pipeline, which is still seeking, the evidence is complete here, so a failure
    // points at a requirement that ignores the settlement. A requirement added to this list later
    // is covered without a new row.
    for (const auto requirement : allCompletionRequirements) {
        EXPECT_FALSE(canComplete(current, { current, settlement(Pipeline::seeking, true) }, shown42, shown42, 2.5,
            requirement));
    }
}

} // namespace
} // namespace orvan
