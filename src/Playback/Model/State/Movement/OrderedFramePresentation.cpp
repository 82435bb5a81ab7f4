/*
 * Decides whether a decoded frame is shown, kept or dropped while the playhead moves.
 * disposition() first looks for a frame that may be shown now, and only when there is none for the
 * one to wait for. The two picks rest on isEligible() and isAhead(), whose comparisons are
 * mirrored for backward motion.
 */
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace orvan::OrderedFramePresentation {

bool isEligible(double candidate, double logicalPosition, double lastPresentedPosition, Direction direction,
    double tolerance)
{
    if (direction == Direction::forward) {
        // With tolerance 0.001, logical position 10 and last presented 9.96, a candidate at
        // 10.0005 passes and one at 9.9605 does not.
        return candidate <= logicalPosition + tolerance && candidate > lastPresentedPosition + tolerance;
    }
    return candidate >= logicalPosition - tolerance && candidate < lastPresentedPosition - tolerance;
}

bool isAhead(double candidate, double logicalPosition, double lastPresentedPosition, Direction direction,
    double tolerance)
{
    if (direction == Direction::forward) {
        return candidate > logicalPosition + tolerance && candidate > lastPresentedPosition + tolerance;
    }
    return candidate < logicalPosition - tolerance && candidate < lastPresentedPosition - tolerance;
}

Disposition disposition(double candidate, std::optional<double> retainedCandidate, double logicalPosition,
    double lastPresentedPosition, Direction direction, bool allowsEquivalentTargetRefinement,
    double tolerance)
{
    // Comes first because isEligible() demands a step past the last presented frame, which a
    // re-render of that frame cannot make.
    if (allowsEquivalentTargetRefinement && std::abs(candidate - logicalPosition) <= tolerance
        && std::abs(candidate - lastPresentedPosition) <= tolerance) {
        return Disposition::present;
    }

    // The retained frame first, so that on a tie the candidate (same value)
    // is the one that answers.
    std::array<double, 2> positions {};
    std::size_t count = 0;
    if (retainedCandidate) {
        positions[count++] = *retainedCandidate;
    }
    positions[count++] = candidate;
    const auto both = std::ranges::subrange(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count));
    const auto identity = [](double position) { return position; };

    // The eligible pick is the nearest the playhead; the retained frame
    // winning means the candidate is the worse one to show.
    if (const auto best = preferredCandidate(both, logicalPosition, lastPresentedPosition, direction, identity)) {
        // Forward at 10 with 9.9 shown, a retained 9.98 beats a candidate at 9.94, so the
        // candidate is discarded.
        return *best == candidate ? Disposition::present : Disposition::discard;
    }
    if (const auto nearest = preferredRetainedCandidate(both, logicalPosition, lastPresentedPosition, direction,
            identity, comparisonTolerance)) {
        // Forward at 10, a candidate at 10.04 is reached before a retained 10.08 and is kept.
        return *nearest == candidate ? Disposition::retain : Disposition::discard;
    }
    return Disposition::discard;
}

} // namespace orvan::OrderedFramePresentation
