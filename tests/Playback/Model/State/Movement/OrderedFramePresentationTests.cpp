/*
 * Checks the rules for showing frames in order while playback moves either way. A disposition says
 * whether one arriving frame is presented now, retained for later or discarded, judged against the
 * playhead, the last frame shown and a frame already held back. The preferred-candidate functions
 * make a similar choice from a whole list: the nearest frame already due, or the nearest one still
 * ahead. The table of forward cases also runs mirrored, and the last test covers conversions
 * between the direction types.
 */
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

namespace Ordered = OrderedFramePresentation;
using Direction = Ordered::Direction;
using Disposition = Ordered::Disposition;

// Rows fill these fields by position, so their order here is part of the table below. The last two
// have defaults and can be left out of a row.
struct DispositionCase {
    std::string name;
    Direction direction;
    double candidate;
    std::optional<double> retained;
    double logical;
    double lastPresented;
    Disposition expected;
    bool refinement = false;
    double tolerance = 0.001;
};

// Every forward case mirrored around 0 must give the same answer backward.
DispositionCase mirrored(const DispositionCase& c)
{
    DispositionCase m = c;
    m.name += " (mirrored)";
    m.direction = c.direction == Direction::forward ? Direction::backward : Direction::forward;
    // Negating NaN gives NaN again, so the not-a-number row expects a discard in both directions.
    m.candidate = -c.candidate;
    // An empty optional must not be dereferenced, so no retained frame stays no retained frame.
    // The explicit type is needed because a plain double and nullopt have no common type for the
    // conditional.
    m.retained = c.retained ? std::optional<double>(-*c.retained) : std::nullopt;
    m.logical = -c.logical;
    m.lastPresented = -c.lastPresented;
    return m;
}

TEST(OrderedFramePresentation, DispositionAdmitsFramesInTheDirectionOfMotion)
{
    // With 0.001, position 10.0005 is close enough to the playhead at 10 to present, 10.002 is
    // kept for later, and 9.9605 is too close to the last frame at 9.96 to count as new. The
    // larger tolerance in the refinement rows does not widen the playhead check: 10.01 against 10
    // with 0.02 is still retained unless the refinement flag is set.
    const std::vector<DispositionCase> forward {
        { "within the tolerance of the playhead", Direction::forward, 10.0005, {}, 10, 9.96, Disposition::present },
        { "ahead of the playhead", Direction::forward, 10.002, {}, 10, 9.96, Disposition::retain },
        { "not beyond the last frame", Direction::forward, 9.9605, {}, 10, 9.96, Disposition::discard },
        { "behind the last frame", Direction::forward, 9.5, {}, 10, 9.96, Disposition::discard },
        { "retained frame is eligible and nearer", Direction::forward, 10.02, 10.04, 10.05, 10.0,
            Disposition::discard },
        { "candidate at the playhead beats the retained", Direction::forward, 10.05, 10.04, 10.05, 10.0,
            Disposition::present },
        { "nearer than the retained frame ahead", Direction::forward, 10.06, 10.08, 10.0, 9.96, Disposition::retain },
        { "further than the retained frame ahead", Direction::forward, 10.12, 10.08, 10.0, 9.96,
            Disposition::discard },
        { "same value as the retained counts as the candidate", Direction::forward, 10.08, 10.08, 10.0, 9.96,
            Disposition::retain },
        { "refinement of the shown target", Direction::forward, 10.01, {}, 10, 10, Disposition::present, true,
            0.02 },
        { "no refinement without the flag", Direction::forward, 10.01, {}, 10, 10, Disposition::retain, false,
            0.02 },
        { "refinement needs both positions near", Direction::forward, 10.01, {}, 10, 9.9, Disposition::retain, true,
            0.005 },
        { "not a number", Direction::forward, std::numeric_limits<double>::quiet_NaN(), {}, 10, 9.96,
            Disposition::discard },
    };
    for (const auto& c : forward) {
        for (const auto& run : { c, mirrored(c) }) {
            EXPECT_EQ(Ordered::disposition(run.candidate, run.retained, run.logical, run.lastPresented, run.direction,
                          run.refinement, run.tolerance),
                run.expected)
                << run.name;
        }
    }
    // The backward cases of the same numbers, as written.
    EXPECT_EQ(Ordered::disposition(4.9995, {}, 5, 5.04, Direction::backward, false, 0.001), Disposition::present);
    // 4.998 lies 0.002 past the playhead in the direction of travel, beyond the 0.001 allowed, so
    // it waits, while 4.9995 above is within it. Neither goes through mirrored(), so a wrong sign
    // in that helper cannot affect them.
    EXPECT_EQ(Ordered::disposition(4.998, {}, 5, 5.04, Direction::backward, false, 0.001), Disposition::retain);
}

// The position is read through the function passed in, and the id tells apart frames at the same
// position.
struct Frame {
    int id;
    double position;
};

TEST(OrderedFramePresentation, PreferredCandidatesAreNearestThePlayheadEarliestFirst)
{
    const auto positionOf = [](const Frame& frame) { return frame.position; };
    const std::vector<Frame> frames { { 1, 9.98 }, { 2, 10.0 }, { 3, 10.0 }, { 4, 10.04 }, { 5, 10.02 },
        { 6, 9.90 }, { 7, 10.04 } };

    // Due frames lie after 9.95 and up to 10.0, which leaves ids 1, 2 and 3. Ids 2 and 3 tie at
    // 10.0, and the one earlier in the list wins.
    const auto forward = Ordered::preferredCandidate(frames, 10.0, 9.95, Direction::forward, positionOf);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->id, 2);
    // Ids 4, 5 and 7 are ahead of 10.0 by more than 0.001. The list is not sorted, so the nearest,
    // 10.02, has to be found behind the farther 10.04.
    const auto retained = Ordered::preferredRetainedCandidate(frames, 10.0, 9.95, Direction::forward, positionOf,
        0.001);
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->id, 5);

    const auto backward = Ordered::preferredCandidate(frames, 9.98, 10.05, Direction::backward, positionOf);
    ASSERT_TRUE(backward);
    EXPECT_EQ(backward->id, 1);
    // Going backward, the frames still to come lie below 10.0: ids 1 and 6, with 9.98 nearer than
    // 9.90.
    const auto retainedBackward = Ordered::preferredRetainedCandidate(frames, 10.0, 10.05, Direction::backward,
        positionOf, 0.001);
    ASSERT_TRUE(retainedBackward);
    EXPECT_EQ(retainedBackward->id, 1);

    EXPECT_FALSE(Ordered::preferredCandidate(std::vector<Frame> {}, 10, 9, Direction::forward, positionOf));
    // The last frame shown, 10.04, is already past the playhead, so no frame can be both new and
    // due.
    EXPECT_FALSE(Ordered::preferredCandidate(frames, 10.0, 10.04, Direction::forward, positionOf));
    // The frames at 10.04 sit on the playhead and none lies beyond it, so nothing is left to
    // retain.
    EXPECT_FALSE(Ordered::preferredRetainedCandidate(frames, 10.04, 10.0, Direction::forward, positionOf, 0.001));
}

TEST(OrderedFramePresentation, DirectionsConvertByMeaningNotByCaseOrder)
{
    // Zero and NaN count as forward, and only the negative value here gives backward. Testing for
    // "not greater than zero" instead would turn both of them around.
    EXPECT_EQ(Ordered::direction(0.0), Direction::forward);
    EXPECT_EQ(Ordered::direction(std::numeric_limits<double>::quiet_NaN()), Direction::forward);
    EXPECT_EQ(Ordered::direction(-0.25), Direction::backward);

    for (const auto direction : { Direction::backward, Direction::forward }) {
        // A round trip also succeeds if both conversions swap the directions, so the fixed pairs
        // after the loop are needed to pin the meaning.
        EXPECT_EQ(Ordered::direction(Ordered::keyboardNavigationDirection(direction)), direction);
        EXPECT_EQ(Ordered::direction(Ordered::playbackDirection(direction)), direction);
    }
    EXPECT_EQ(Ordered::direction(KeyboardNavigationDirection::backward), Direction::backward);
    EXPECT_EQ(Ordered::direction(PlaybackDirection::backward), Direction::backward);
    EXPECT_EQ(Ordered::playbackDirection(Direction::forward), PlaybackDirection::forward);
}

} // namespace
} // namespace orvan
