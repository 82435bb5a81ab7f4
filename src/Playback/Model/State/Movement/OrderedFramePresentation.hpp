#pragma once

#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <optional>
#include <ranges>
#include <utility>

namespace orvan::OrderedFramePresentation {

// Which way the playhead moves while frames are admitted. Its cases are
// ordered unlike the other direction enumerations, so the conversions below
// spell the mapping out; never cast between them.
enum class Direction {
    backward,
    forward,
};

// What to do with a decoded frame that arrived while the playhead moves.
enum class Disposition {
    present,
    // Ahead of the playhead: keep it until the playhead reaches it.
    retain,
    discard,
};

// Frames closer than this to a boundary count as on it.
inline constexpr double comparisonTolerance = 0.001;

// Backward for a negative rate; forward otherwise, a rate of 0 or NaN included.
constexpr Direction direction(double rate) { return rate < 0 ? Direction::backward : Direction::forward; }

constexpr Direction direction(KeyboardNavigationDirection navigation)
{
    return navigation == KeyboardNavigationDirection::backward ? Direction::backward : Direction::forward;
}

constexpr Direction direction(PlaybackDirection playback)
{
    return playback == PlaybackDirection::backward ? Direction::backward : Direction::forward;
}

constexpr KeyboardNavigationDirection keyboardNavigationDirection(Direction direction)
{
    return direction == Direction::backward ? KeyboardNavigationDirection::backward
                                            : KeyboardNavigationDirection::forward;
}

constexpr PlaybackDirection playbackDirection(Direction direction)
{
    return direction == Direction::backward ? PlaybackDirection::backward : PlaybackDirection::forward;
}

// Not ahead of the logical position (within the tolerance) and strictly
// beyond the last presented frame in the direction of motion: showing it
// never steps the picture backward nor runs it ahead of the playhead.
bool isEligible(double candidate, double logicalPosition, double lastPresentedPosition, Direction direction,
    double tolerance);

// Beyond both the logical position and the last presented frame: a frame
// the playhead has yet to reach.
bool isAhead(double candidate, double logicalPosition, double lastPresentedPosition, Direction direction,
    double tolerance);

// Whether the frame at candidate is shown now, kept for later, or dropped,
// given the frame already retained (if any). With equivalent-target
// refinement, a frame that re-renders the shown target (within the
// tolerance of both the logical and the presented position) is shown.
Disposition disposition(double candidate, std::optional<double> retainedCandidate, double logicalPosition,
    double lastPresentedPosition, Direction direction, bool allowsEquivalentTargetRefinement,
    double tolerance);

// Of the eligible elements, the one nearest the logical position (forward
// the largest position, backward the smallest); the earliest of equals.
template <std::ranges::input_range Candidates, class PositionOf>
std::optional<std::ranges::range_value_t<Candidates>> preferredCandidate(Candidates&& candidates,
    double logicalPosition, double lastPresentedPosition, Direction direction, PositionOf&& positionOf)
{
    std::optional<std::ranges::range_value_t<Candidates>> best;
    double bestPosition = 0;
    for (auto&& element : candidates) {
        const double position = positionOf(element);
        if (!isEligible(position, logicalPosition, lastPresentedPosition, direction, comparisonTolerance)) {
            continue;
        }
        const bool nearer = direction == Direction::forward ? position > bestPosition : position < bestPosition;
        if (!best || nearer) {
            best = element;
            bestPosition = position;
        }
    }
    return best;
}

// Of the elements ahead (with the given tolerance), the one the playhead
// reaches first (forward the smallest position, backward the largest); the
// earliest of equals.
template <std::ranges::input_range Candidates, class PositionOf>
std::optional<std::ranges::range_value_t<Candidates>> preferredRetainedCandidate(Candidates&& candidates,
    double logicalPosition, double lastPresentedPosition, Direction direction, PositionOf&& positionOf,
    double tolerance)
{
    std::optional<std::ranges::range_value_t<Candidates>> best;
    double bestPosition = 0;
    for (auto&& element : candidates) {
        const double position = positionOf(element);
        if (!isAhead(position, logicalPosition, lastPresentedPosition, direction, tolerance)) {
            continue;
        }
        const bool nearer = direction == Direction::forward ? position < bestPosition : position > bestPosition;
        if (!best || nearer) {
            best = element;
            bestPosition = position;
        }
    }
    return best;
}

} // namespace orvan::OrderedFramePresentation
