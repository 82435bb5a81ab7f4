/*
 * Feeds three settlement types with hand-made samples and checks when each reports that a paused
 * player has come to rest. Two of them keep state: begin() opens a settlement, observe() takes one
 * poll at a time, and a paused poll that agrees with the remembered candidate settles it, while
 * cancel() drops that candidate. The third is a static function that judges all its facts in a
 * single call. The tests also pin what a poll does when it disagrees, is not paused or has no
 * finite position.
 */
#include "NonNumberValues.hpp"
#include "Playback/Model/Anchors/CausalPausedSettlement.hpp"
#include "Playback/Model/Anchors/Ordinary/OrdinaryPauseSettlement.hpp"
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

// The arguments of one observe() call. Two polls agree only if their serials match as well as
// their positions, and an absent position counts as no reading at all.
struct Poll {
    bool paused;
    std::optional<double> position;
    std::uint64_t serial;
    // The position the settlement reports after this poll, if any.
    std::optional<double> settlesAt;
};

TEST(OrdinaryPauseSettlement, SettlesOnTwoAgreeingPausedPollsWithoutANewPublication)
{
    struct Case {
        std::string name;
        // Fed in order to one settlement, so each poll is judged against the candidate left by the
        // polls before it.
        std::vector<Poll> polls;
    };
    // The tolerance is 0.001 and inclusive; its edge is tested from 0.0 because that difference
    // carries no rounding error. A paused poll that disagrees becomes the new candidate: 4.0011
    // misses 4.0000 by 0.0011, then the next 4.0011 settles against it. An agreeing poll is
    // reported but does not replace the candidate, so in the last case 4.0011 fails against 4.0
    // although it is only 0.0003 from the poll before. That keeps slow drift from passing as rest.
    const std::vector<Case> cases {
        { "within the tolerance", { { true, 4.0000, 17, {} }, { true, 4.0009, 17, 4.0009 } } },
        { "exactly the tolerance apart", { { true, 0.0, 3, {} }, { true, 0.001, 3, 0.001 } } },
        { "beyond the tolerance", { { true, 4.0000, 17, {} }, { true, 4.0011, 17, {} }, { true, 4.0011, 17, 4.0011 } } },
        { "a new publication in between",
            { { true, 4.0, 17, {} }, { true, 4.0, 18, {} }, { true, 4.0, 18, 4.0 } } },
        { "an unpaused poll clears the candidate",
            { { true, 4.0, 17, {} }, { false, 4.0, 17, {} }, { true, 4.0, 17, {} }, { true, 4.0, 17, 4.0 } } },
        { "an infinite position clears the candidate",
            { { true, 4.0, 17, {} }, { true, infinity, 17, {} }, { true, 4.0, 17, {} }, { true, 4.0, 17, 4.0 } } },
        { "a NaN or absent position clears the candidate",
            { { true, 4.0, 17, {} }, { true, nan, 17, {} }, { true, 4.0, 17, {} }, { true, std::nullopt, 17, {} },
                { true, 4.0, 17, {} }, { true, 4.0, 17, 4.0 } } },
        { "the candidate stays, so agreeing polls keep settling",
            { { true, 4.0, 17, {} }, { true, 4.0005, 17, 4.0005 }, { true, 4.0008, 17, 4.0008 },
                { true, 4.0011, 17, {} } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrdinaryPauseSettlement settlement;
        const std::uint64_t generation = settlement.begin();
        for (std::size_t index = 0; index < c.polls.size(); ++index) {
            const Poll& poll = c.polls[index];
            SCOPED_TRACE(index);
            const auto result = settlement.observe(poll.paused, poll.position, poll.serial, std::nullopt);
            // A fatal check, because the comparison below dereferences settlesAt and must not run
            // when only one side has a value.
            ASSERT_EQ(result.has_value(), poll.settlesAt.has_value());
            if (result) {
                EXPECT_EQ(*result, (OrdinaryPauseSettlement::Result { generation, *poll.settlesAt, poll.serial }));
            }
        }
    }
}

TEST(OrdinaryPauseSettlement, ResultCarriesTheLastDecoderConfiguration)
{
    OrdinaryPauseSettlement settlement;
    settlement.begin();
    const MPVDecoderConfigurationObservation first { "auto-safe", nullptr, 3 };
    const MPVDecoderConfigurationObservation last { "no", nullptr, 4 };
    // Both polls have the same position and serial, so the differing configurations alone do not
    // stop the second from settling.
    settlement.observe(true, 2.0, 1, first);
    const auto result = settlement.observe(true, 2.0, 1, last);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->decoderConfiguration, last);
}

TEST(OrdinaryPauseSettlement, GenerationsTellStaleCompletionsAndResultsApart)
{
    OrdinaryPauseSettlement settlement;
    const std::uint64_t first = settlement.begin();
    EXPECT_EQ(first, 1u);
    EXPECT_TRUE(settlement.isPending());

    // A completion with a number other than the pending one must leave the settlement running.
    settlement.complete(first + 1);
    EXPECT_TRUE(settlement.isPending());
    settlement.complete(first);
    EXPECT_FALSE(settlement.isPending());
    EXPECT_EQ(settlement.generation(), first);

    const std::uint64_t second = settlement.begin();
    // Leaves a candidate behind, so that the cancel has something to clear.
    settlement.observe(true, 1.0, 9, std::nullopt);
    settlement.cancel();
    EXPECT_FALSE(settlement.isPending());
    // Polls after a cancel find no candidate, and what they settle is stale.
    EXPECT_FALSE(settlement.observe(true, 1.0, 9, std::nullopt));
    // This poll agrees with the one just before it, so a result comes even though nothing is
    // pending. The caller has to compare generations to discard it.
    const auto late = settlement.observe(true, 1.0, 9, std::nullopt);
    ASSERT_TRUE(late);
    EXPECT_NE(late->generation, second);
    // The cancel used up a generation of its own, which is why the next one is two ahead of
    // second.
    EXPECT_EQ(settlement.begin(), second + 2);
}

TEST(PausedEngineSettlement, StablePositionComesAndGoesWithAgreeingSamples)
{
    PausedEngineSettlement settlement;
    settlement.observe(true, 2.5);
    settlement.observe(true, 2.5);
    EXPECT_EQ(settlement, PausedEngineSettlement()) << "nothing is judged before begin()";

    settlement.begin();
    settlement.observe(true, 2.5);
    EXPECT_EQ(settlement.stablePosition(), std::nullopt);
    settlement.observe(true, 2.5);
    EXPECT_EQ(settlement.stablePosition(), 2.5);
    // 2.6 is 0.1 away from the candidate, so the stable position is withdrawn and 2.6 becomes the
    // candidate. 2.6009 then agrees with it, and the later of the two values is reported.
    settlement.observe(true, 2.6);
    EXPECT_EQ(settlement.stablePosition(), std::nullopt);
    settlement.observe(true, 2.6009);
    EXPECT_EQ(settlement.stablePosition(), 2.6009);
    settlement.observe(false, 2.6009);
    EXPECT_EQ(settlement.stablePosition(), std::nullopt);
    settlement.observe(true, 2.6009);
    EXPECT_EQ(settlement.stablePosition(), std::nullopt) << "the unpaused sample cleared the candidate";
    // Two equal infinities must not count as agreement. Losing the stable position this way does
    // not end the settlement, which stays pending until it is cancelled.
    settlement.observe(true, infinity);
    settlement.observe(true, infinity);
    EXPECT_EQ(settlement.stablePosition(), std::nullopt);
    EXPECT_TRUE(settlement.isPending());

    settlement.cancel();
    EXPECT_FALSE(settlement.isPending());
    EXPECT_EQ(settlement.stablePosition(), std::nullopt);
}

TEST(CausalPausedSettlement, ResolvesOnlyWhenEveryRequiredPieceHolds)
{
    using R = CausalPausedSettlementResult;
    struct Case {
        std::string name;
        std::optional<std::uint64_t> serial;
        bool drawn;
        std::optional<double> position;
        bool interactionEnded;
        bool requiresPublication;
        bool requiresInteractionEnd;
        std::optional<R> expected;
    };
    // A finite position is needed in every case. The drawn flag and the serial matter only when a
    // publication is required, and the end of the interaction only when that is required. The
    // serial is passed on to the result even when it was not checked, as the last case shows with
    // 12.
    const std::vector<Case> cases {
        { "no publication needed, none given", {}, false, 3.0, false, false, false, R { 3.0, {} } },
        { "publication drawn", 12, true, 3.0, false, true, false, R { 3.0, 12 } },
        { "publication accepted but not drawn", 12, false, 3.0, false, true, false, {} },
        { "publication required but absent", {}, true, 3.0, false, true, false, {} },
        { "no stable position", 12, true, {}, true, true, true, {} },
        { "infinite position", 12, true, infinity, true, true, true, {} },
        { "NaN position", 12, true, nan, true, true, true, {} },
        { "interaction still going", 12, true, 3.0, false, true, true, {} },
        { "interaction ended", 12, true, 3.0, true, true, true, R { 3.0, 12 } },
        { "an undrawn serial passes when not required", 12, false, 3.0, false, false, false, R { 3.0, 12 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CausalPausedSettlement::resolve(c.serial, c.drawn, c.position, c.interactionEnded,
                      c.requiresPublication, c.requiresInteractionEnd),
            c.expected);
    }
}

} // namespace
} // namespace orvan
