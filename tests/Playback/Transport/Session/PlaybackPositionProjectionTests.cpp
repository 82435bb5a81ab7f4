/*
 * Checks which of several candidate positions is reported for a playback state, and when two
 * position operations count as the same one. The state picks the source: a paused anchor, the
 * engine, the application or the transition, with the last published position standing in when the
 * engine gives no finite value. Operation identities are equal when kind, session and generation
 * all agree.
 */
#include "Playback/Position/Admission/PositionOperationIdentity.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace orvan {
namespace {

TEST(PlaybackPositionProjection, ThePositionFollowsWhoOwnsThePlayhead)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The anchor's 7.5 matches none of the candidate positions, so the paused case can pass just
    // by reading the anchor.
    const StablePlaybackAnchor anchor { MediaSessionID(Uuid::random()), 3, 7.5, 12 };
    const PlaybackTransition transition { 9, PlaybackTransitionOperation::transportHandoff(),
        PlaybackTransitionDestination::pausedAnchor() };
    struct Case {
        const char* name;
        InternalPlaybackState state;
        std::optional<double> enginePosition;
        double expected;
    };
    // Candidates: application 2, transition 3, last published 4.
    const Case cases[] {
        { "paused ignores every candidate", InternalPlaybackState::stablePaused({ anchor }), 1, 7.5 },
        { "engine position", InternalPlaybackState::engineDriven(1), 1, 1 },
        { "engine at 0 is a position", InternalPlaybackState::engineDriven(1), 0, 0 },
        { "no engine position", InternalPlaybackState::engineDriven(1), std::nullopt, 4 },
        { "engine not a number", InternalPlaybackState::engineDriven(1), nan, 4 },
        { "engine infinite", InternalPlaybackState::engineDriven(1), -infinity, 4 },
        { "logical clock", InternalPlaybackState::appDriven(-2), 1, 2 },
        { "transition", InternalPlaybackState::transitioning(transition), 1, 3 },
    };
    for (const auto& c : cases) {
        // The last three arguments are the application, transition and last published positions,
        // all different, so the result reveals its source: an engine value of NaN gives 4, not 2
        // or 3.
        const auto projection = PlaybackPositionProjection::resolve(c.state, c.enginePosition, 2, 3, 4);
        EXPECT_EQ(projection.position, c.expected) << c.name;
        EXPECT_EQ(projection.state, c.state) << c.name;
        // Depends on the state alone: an engine-driven session still follows the engine while its
        // position has fallen back to 4.
        EXPECT_EQ(projection.followsEngine(), c.state.as<EngineDrivenPlaybackSession>() != nullptr) << c.name;
    }
}

TEST(PositionOperationIdentity, IdentitiesOfOtherSessionsOrKindsNeverMatch)
{
    const MediaSessionID first = MediaSessionID(Uuid::random());
    const MediaSessionID second = MediaSessionID(Uuid::random());
    const auto seek = [](const MediaSessionID& media, std::uint64_t generation) {
        return PositionOperationIdentity::seek(PositionOperationToken(media, PositionOperationGeneration(generation)));
    };
    EXPECT_EQ(seek(first, 4), seek(first, 4));
    EXPECT_NE(seek(first, 4), seek(second, 4));
    EXPECT_NE(seek(first, 4), seek(first, 5));
    EXPECT_EQ(PositionOperationIdentity::interactive(first, 4), PositionOperationIdentity::interactive(first, 4));
    EXPECT_NE(PositionOperationIdentity::interactive(first, 4), PositionOperationIdentity::interactive(first, 5));
    // Session and generation are equal here, so the kind alone keeps a seek apart from an
    // interactive operation with the same number.
    EXPECT_NE(seek(first, 4), PositionOperationIdentity::interactive(first, 4));
    // An update also compares its position, so two updates of one operation differ when they carry
    // 2 and 2.5.
    EXPECT_NE((PositionOperationUpdate { seek(first, 4), 2 }), (PositionOperationUpdate { seek(first, 4), 2.5 }));
}

} // namespace
} // namespace orvan
