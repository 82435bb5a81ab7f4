/*
 * Tests how a start of engine-driven movement is confirmed from evidence. A start is begun under a
 * token, then given an anchor position and perhaps a publication baseline; after that, engine
 * positions and publications may arrive in either order. Confirmation needs movement away from the
 * anchor in the chosen direction and, where the caller requires it, a publication newer than the
 * baseline. Events with another token are ignored. Confirming ends the active start but keeps the
 * result for judging later publications, until a new start or a cancel clears it.
 */
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementStartup.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Startup = EngineDrivenMovementStartup;
using Establishment = Startup::Establishment;

class EngineDrivenMovementStartupTest : public ::testing::Test {
protected:
    // Both tokens share one session and differ in generation, so a rejected token shows that the
    // session alone does not identify a start.
    const MediaSessionID session { Uuid::random() };
    const TransportOperationToken token { session, TransportGeneration(5) };
    const TransportOperationToken otherToken { session, TransportGeneration(6) };
    Startup startup;

    // Keeps the required order: begin makes the token active, and establish then supplies the
    // anchor under that same token.
    void beginAt(double anchor, std::optional<std::uint64_t> baseline,
        PlaybackDirection direction = PlaybackDirection::forward)
    {
        startup.begin(token, direction, 1, Establishment::fresh);
        startup.establish(token, anchor, baseline);
    }
};

TEST_F(EngineDrivenMovementStartupTest, PositionsBeforeTheAnchorIsKnownConfirmNothing)
{
    EXPECT_EQ(startup.begin(token, PlaybackDirection::forward, 1, Establishment::preservedPipeline), token);
    EXPECT_EQ(startup.establishment(), Establishment::preservedPipeline);
    // No publication is required here, yet even 500 confirms nothing, because there is no anchor
    // to measure movement from. The start stays active.
    EXPECT_FALSE(startup.observePosition(500, token, false, 1));
    EXPECT_EQ(startup.activeToken(), token);
    EXPECT_EQ(startup.anchorPosition(), std::nullopt);
}

TEST_F(EngineDrivenMovementStartupTest, ForwardStartNeedsMovementAndANewerPublicationOnTheMovingSide)
{
    beginAt(10.0, 40);
    // A shift of 5e-10 s is too small to count as movement.
    EXPECT_FALSE(startup.observePosition(10.0000000005, token, true, 1));
    // The return value is empty, but the position is kept: the confirmation below reports 10.01,
    // although the event that completes it is a publication.
    EXPECT_FALSE(startup.observePosition(10.01, token, true, 2)) << "waits for the publication";
    EXPECT_FALSE(startup.observePosition(10.02, otherToken, true, 2));

    EXPECT_FALSE(startup.observePublication(40, token, 10.5, 3)) << "not newer than the baseline";
    EXPECT_FALSE(startup.observePublication(41, token, 9.99, 3)) << "behind the anchor";
    EXPECT_FALSE(startup.observePublication(41, token, std::nullopt, 3));
    EXPECT_FALSE(startup.observePublication(41, otherToken, 10.0, 3));
    EXPECT_TRUE(startup.activeToken());

    // Serial 41 is newer than baseline 40, and a position equal to the anchor is not behind it, so
    // this completes the start. The confirmation time is 4, taken from this event and not from the
    // earlier movement.
    const auto confirmed = startup.observePublication(41, token, 10.0, 4);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(*confirmed, (EngineDrivenMovementConfirmation { token, PlaybackDirection::forward, 1, 10.01, 4, 41, 40 }));
    EXPECT_EQ(startup.confirmation(), confirmed);
    EXPECT_EQ(startup.activeToken(), std::nullopt);

    // Later publications of the same start are judged against its confirmation.
    EXPECT_TRUE(startup.acceptsPublication(42, token, 10.5));
    // 10.005 is past the anchor at 10.0 but behind the confirmed 10.01, so the reference point has
    // moved forward.
    EXPECT_FALSE(startup.acceptsPublication(42, token, 10.005));
    EXPECT_FALSE(startup.acceptsPublication(42, otherToken, 10.5));
    // A start confirms once. With no active token left, even a newer publication further ahead
    // returns nothing.
    EXPECT_FALSE(startup.observePublication(43, token, 10.6, 5));
}

TEST_F(EngineDrivenMovementStartupTest, TheLatestPositionBeforeThePublicationIsTheOneConfirmed)
{
    beginAt(10.0, 40);
    startup.updateRate(2, token);
    // The token does not match, so the rate stays at 2, as the confirmation shows.
    startup.updateRate(9, otherToken);
    EXPECT_FALSE(startup.observePosition(10.01, token, true, 1));
    EXPECT_FALSE(startup.observePosition(10.02, token, true, 2));
    const auto confirmed = startup.observePublication(41, token, 10.0, 3);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->enginePosition, 10.02);
    EXPECT_EQ(confirmed->rate, 2);
    EXPECT_EQ(confirmed->generation(), TransportGeneration(5));
}

TEST_F(EngineDrivenMovementStartupTest, APublicationFirstThenThePositionConfirms)
{
    beginAt(10.0, 40);
    // The publication is remembered while movement is still missing, and its serial 45 appears in
    // the confirmation that the next position brings.
    EXPECT_FALSE(startup.observePublication(45, token, 10.2, 1));
    const auto confirmed = startup.observePosition(10.25, token, true, 2);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->publicationSerial, 45u);
    EXPECT_EQ(confirmed->confirmedAt, 2);
}

TEST_F(EngineDrivenMovementStartupTest, BackwardStartMovesTheOtherWay)
{
    // The comparisons are mirrored: 10.01 is on the wrong side of the anchor, while 9.5 and 9.99
    // are on the moving side. The last position needs no publication, so it confirms by itself.
    beginAt(10.0, 40, PlaybackDirection::backward);
    EXPECT_FALSE(startup.observePosition(10.01, token, false, 1));
    EXPECT_FALSE(startup.acceptsPublication(41, token, 10.01));
    EXPECT_TRUE(startup.acceptsPublication(41, token, 9.5));
    const auto confirmed = startup.observePosition(9.99, token, false, 2);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->direction, PlaybackDirection::backward);
}

TEST_F(EngineDrivenMovementStartupTest, WithoutABaselineOnlyAStartThatNeedsNoPublicationConfirms)
{
    // With no baseline, no serial can be shown to be newer, so even 99 does not satisfy a start
    // that requires a publication. Dropping the requirement lets the position 10.6 confirm, with
    // both publication fields empty.
    beginAt(10.0, std::nullopt);
    EXPECT_FALSE(startup.observePublication(99, token, 10.5, 1));
    EXPECT_FALSE(startup.observePosition(10.5, token, true, 1));
    const auto confirmed = startup.observePosition(10.6, token, false, 2);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->enginePosition, 10.6);
    EXPECT_EQ(confirmed->publicationSerial, std::nullopt);
    EXPECT_EQ(confirmed->publicationBaseline, std::nullopt);
}

TEST_F(EngineDrivenMovementStartupTest, PositionsThatAreNotFiniteProveNoMovement)
{
    for (double position : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity() }) {
        for (PlaybackDirection direction : { PlaybackDirection::forward, PlaybackDirection::backward }) {
            // Begins again for every combination. Infinity would pass a plain comparison as
            // forward movement, and minus infinity as backward, so both directions are tried with
            // each value.
            beginAt(10.0, 40, direction);
            EXPECT_FALSE(startup.observePosition(position, token, false, 1)) << position;
            EXPECT_FALSE(startup.acceptsPublication(41, token, position));
            EXPECT_TRUE(startup.activeToken());
        }
    }
}

TEST_F(EngineDrivenMovementStartupTest, ANewStartForgetsTheLastConfirmationAndCancelForgetsAll)
{
    beginAt(10.0, std::nullopt);
    ASSERT_TRUE(startup.observePosition(10.5, token, false, 1));
    startup.begin(otherToken, PlaybackDirection::forward, 1, Establishment::fresh);
    EXPECT_EQ(startup.confirmation(), std::nullopt);
    EXPECT_EQ(startup.activeToken(), otherToken);
    EXPECT_EQ(startup.activeGeneration(), TransportGeneration(6));
    EXPECT_EQ(startup.establishment(), Establishment::fresh);

    // An anchor and a baseline are set first so that the cancel has state to clear; comparing with
    // a new object then covers all the fields that equality looks at.
    startup.establish(otherToken, 3, 1);
    startup.cancel();
    EXPECT_EQ(startup, Startup());
}

} // namespace
} // namespace orvan
