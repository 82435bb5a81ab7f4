/*
 * Checks that the free helper functions reach the right members of the fake transport and
 * position, by comparing the calls they log, and that a subtitle margin offset becomes a whole
 * number in range or nothing.
 */
#include "FakePlaybackPosition.hpp"
#include "FakePlaybackTransport.hpp"
#include "Playback/Model/Tracks/SubtitleMarginOffset.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;

TEST(PlaybackControlling, ConveniencesRunThroughTheMembersOfTheirRole)
{
    test::FakePlaybackTransport transport;
    stepForward(transport);
    stepBackward(transport);
    EXPECT_EQ(transport.calls(),
        (CallLog { "stepFrame(forward, traceSource: nil)", "stepFrame(backward, traceSource: nil)" }));

    test::FakePlaybackPosition position;
    finishContinuousScrubPosition(position, 4);
    EXPECT_EQ(position.calls(), (CallLog { "finishContinuousScrubPosition(at: 4, purpose: position)" }));
}

TEST(SubtitleMarginOffset, AppliesAWholeNumberInRange)
{
    struct Case {
        double offset;
        std::optional<std::int64_t> applied;
    };
    // Negative offsets become 0 and 2.5 rounds up to 3. Finite values above the range are cut to
    // 2147483647, the largest signed 32-bit number, while infinities and NaN give no value at all.
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Case c : std::vector<Case> { { -4, 0 }, { 2.5, 3 }, { 2.4, 2 }, { 0, 0 }, { 1e12, 2147483647 },
             { 2147483647.4, 2147483647 }, { infinity, std::nullopt },
             { -infinity, std::nullopt },
             { std::numeric_limits<double>::quiet_NaN(), std::nullopt } }) {
        EXPECT_EQ(appliedSubtitleMarginOffset(c.offset), c.applied) << c.offset;
    }
}

} // namespace
} // namespace orvan
