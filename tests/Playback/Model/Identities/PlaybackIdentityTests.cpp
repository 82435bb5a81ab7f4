/*
 * Checks the values that tell a current playback result from an outdated one. A counter issues
 * generations of one kind, and a token joins a generation with the ID of the media session it was
 * issued in. A result is stale when its token no longer equals one built from the present session
 * and counter, so advancing the counter or changing the session is enough to invalidate it. The
 * UUIDs behind the session IDs are checked for their form and for strict parsing.
 */
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGenerationCounter.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/PreviewOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <limits>
#include <unordered_set>

namespace orvan {
namespace {

// Generations of different kinds must never stand in for one another.
static_assert(!std::equality_comparable_with<TransportGeneration, PositionOperationGeneration>);
static_assert(!std::convertible_to<PreviewGeneration, TransportGeneration>);
// A plain number has to be turned into a generation explicitly, so it cannot be passed by accident
// where one is expected.
static_assert(!std::convertible_to<std::uint64_t, TransportGeneration>);
static_assert(PlaybackGeneration<AudioPreviewGeneration>);

TEST(PlaybackGenerationCounter, IssuesOneFirstAndCountsUp)
{
    PlaybackGenerationCounter<TransportGeneration> counter;
    // Nothing has been issued at 0. advance() counts first and then answers the new value, which
    // is also what current holds afterwards.
    EXPECT_EQ(counter.current.rawValue(), 0u);
    EXPECT_EQ(counter.advance(), TransportGeneration(1));
    EXPECT_EQ(counter.current, TransportGeneration(1));
    EXPECT_EQ(counter.advance().rawValue(), 2u);
}

TEST(PlaybackGenerationCounter, WrapsAtTheTopOfTheRange)
{
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Starting at the highest value, the next step gives 0 and the one after it 1. After a wrap,
    // then, 0 can also be an issued generation.
    PlaybackGenerationCounter<PreviewGeneration> counter { PreviewGeneration(top) };
    EXPECT_EQ(counter.advance().rawValue(), 0u);
    EXPECT_EQ(counter.advance().rawValue(), 1u);
}

TEST(PlaybackIdentity, ResultIsStaleWhenMediaSessionOrAnyGenerationDiffers)
{
    const MediaSessionID session(Uuid::random());
    const MediaSessionID otherSession(Uuid::random());
    PlaybackGenerationCounter<PositionOperationGeneration> positions;
    const PositionOperationToken issued(session, positions.advance());

    // Tokens compare by value: one built later from the same session and generation equals the one
    // issued earlier.
    EXPECT_EQ(issued, PositionOperationToken(session, positions.current));
    EXPECT_NE(issued, PositionOperationToken(otherSession, positions.current));
    positions.advance(); // an owner's reset makes what is outstanding stale
    EXPECT_NE(issued, PositionOperationToken(session, positions.current));

    // This token carries two generations. Changing either one alone, 4 to 5 or 9 to 10, is enough
    // to make it differ.
    const PreviewOperationToken preview(session, TransportGeneration(4), PreviewGeneration(9));
    EXPECT_NE(preview, PreviewOperationToken(session, TransportGeneration(5), PreviewGeneration(9)));
    EXPECT_NE(preview, PreviewOperationToken(session, TransportGeneration(4), PreviewGeneration(10)));

    // A new media load starts its counters again, but its tokens still differ.
    EXPECT_NE(TransportOperationToken(session, TransportGeneration(1)),
        TransportOperationToken(otherSession, TransportGeneration(1)));
}

TEST(PlaybackIdentity, MediaSessionIDsAreFreshVersionFourUuids)
{
    std::unordered_set<MediaSessionID> seen;
    for (int index = 0; index < 64; ++index) {
        const MediaSessionID id(Uuid::random());
        const std::string text = id.rawValue().toString();
        ASSERT_EQ(text.size(), 36u);
        // In the 36-character form, index 14 holds the version digit and index 19 the variant,
        // which is one of 8, 9, a or b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
        EXPECT_EQ(Uuid::fromString(text), id.rawValue());
        // insert() reports false for an ID that is already in the set, so a repeat among the 64
        // would fail here.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(PlaybackIdentity, UuidTextFormIsStrict)
{
    const auto parsed = Uuid::fromString("0123ABCD-4567-89ef-8123-456789abcdef");
    ASSERT_TRUE(parsed.has_value());
    // Capital letters are accepted when reading, but the text written back is in lower case.
    EXPECT_EQ(parsed->toString(), "0123abcd-4567-89ef-8123-456789abcdef");
    // Refused in turn are an empty text, one of the right length with its first hyphen missing,
    // one ending in g, which is no hexadecimal digit, and one with a plus sign where the last
    // hyphen belongs.
    for (const char* text : { "", "0123abcd4567-89ef-8123-456789abcdef0", "0123abcd-4567-89ef-8123-456789abcdeg",
             "0123abcd-4567-89ef-8123+456789abcdef" }) {
        EXPECT_FALSE(Uuid::fromString(text).has_value()) << text;
    }
}

} // namespace
} // namespace orvan
