/*
 * Decides whether a candidate frame is presented, retained or discarded while a target moves, and
 * whether a position command has proven itself done. For frames, follow rejects unusable numbers,
 * then picks between followByRange and the ordered rule of OrderedFramePresentation; followByRange
 * leaves sampled frames outside its range to overshoot. Nothing is kept between calls, so the
 * caller passes in the last draw, the retained position and the range each time.
 */
#include "Playback/Position/Admission/PositionAdmissionContracts.hpp"

#include <cmath>

namespace orvan::PositionAdmissionContracts {

namespace {

double smaller(double a, double b) { return a < b ? a : b; }
double larger(double a, double b) { return a > b ? a : b; }

// Of the retained frame and the candidate, the one beyond the target as
// seen from the frame last drawn, nearest the target: a frame the scrub
// overshot that the target may still reach.
Disposition overshoot(double position, std::optional<double> retainedPosition, double target, double lastDrawn,
    double tolerance)
{
    const bool backward = target < lastDrawn;
    // A value must lie past both the target and the last draw by more than the tolerance, on the
    // side the target moves towards.
    const auto beyond = [&](double value) {
        return backward ? value < target - tolerance && value < lastDrawn - tolerance
                        : value > target + tolerance && value > lastDrawn + tolerance;
    };
    std::optional<double> nearest;
    for (const auto value : { retainedPosition, std::optional(position) }) {
        if (!value || !beyond(*value)) {
            continue;
        }
        if (!nearest || (backward ? *value > *nearest : *value < *nearest)) {
            nearest = value;
        }
    }
    // With the last draw at 10, the target at 20 and a frame retained at 25, a candidate at 23 is
    // retained as the nearer one, while one at 27 is discarded.
    return nearest && *nearest == position ? Disposition::retain : Disposition::discard;
}

Disposition followByRange(const PositionEvidence& candidate, double target, double lastDrawn,
    const std::optional<UnpresentedTargetRange>& unpresentedTargets, std::optional<double> retainedPosition,
    double tolerance, bool exactHit)
{
    // Without a recorded range, the target alone is the range.
    const UnpresentedTargetRange range = unpresentedTargets.value_or(UnpresentedTargetRange { target, target });
    if (!std::isfinite(range.lowerBound) || !std::isfinite(range.upperBound) || range.lowerBound > range.upperBound) {
        return Disposition::discard;
    }
    const double position = candidate.position();
    // A frame at the position already shown adds nothing, unless it is the
    // exact frame of the target.
    if (std::fabs(position - lastDrawn) <= tolerance) {
        return exactHit ? Disposition::present : Disposition::discard;
    }
    // The span also takes in the target and the last draw. Targets 14…18, a current target of 16,
    // a last draw at 10 and a tolerance of 0.1 admit 9.9 to 18.1.
    const double low = smaller(smaller(range.lowerBound, target), lastDrawn) - tolerance;
    const double high = larger(larger(range.upperBound, target), lastDrawn) + tolerance;
    if (low <= position && position <= high) {
        return Disposition::present;
    }
    // From here on a frame can at best be retained, and that is open to sampled positions alone.
    if (!candidate.isSampled()) {
        return Disposition::discard;
    }
    // With the target at the last draw there is no direction to judge an overshoot by, so the
    // frame already retained stays and others are dropped.
    if (std::fabs(target - lastDrawn) <= tolerance) {
        return retainedPosition && *retainedPosition == position ? Disposition::retain : Disposition::discard;
    }
    return overshoot(position, retainedPosition, target, lastDrawn, tolerance);
}

} // namespace

UnpresentedTargetRange UnpresentedTargetRange::including(double position) const
{
    if (!std::isfinite(position)) {
        return *this;
    }
    return { smaller(lowerBound, position), larger(upperBound, position) };
}

Disposition follow(const PositionEvidence& candidate, double target, double lastDrawn, const FollowOrdering& ordering,
    const std::optional<UnpresentedTargetRange>& unpresentedTargets, std::optional<double> retainedPosition,
    double comparisonTolerance)
{
    // Checked before any comparison, because comparisons with NaN are false and would steer the
    // rules below silently. The range is checked in followByRange.
    if (!std::isfinite(candidate.position()) || !std::isfinite(target) || !std::isfinite(lastDrawn)
        || !std::isfinite(comparisonTolerance) || (retainedPosition && !std::isfinite(*retainedPosition))) {
        return Disposition::discard;
    }
    const double tolerance = comparisonTolerance < 0 ? 0 : comparisonTolerance;
    // Compared without tolerance, and a sampled position does not count even when it equals the
    // target.
    const bool exactHit = !candidate.isSampled() && candidate.position() == target;
    if (ordering.admitsByRange()) {
        return followByRange(candidate, target, lastDrawn, unpresentedTargets, retainedPosition, tolerance, exactHit);
    }
    // The range cases have returned above, so an ordering that is not Fixed must be ScrubFollowing
    // and the second lookup finds it.
    const auto* fixed = ordering.as<FollowOrdering::Fixed>();
    const Direction direction = fixed ? fixed->direction : ordering.as<FollowOrdering::ScrubFollowing>()->direction;
    return OrderedFramePresentation::disposition(candidate.position(), retainedPosition, target, lastDrawn, direction,
        exactHit, tolerance);
}

bool canComplete(const CausalFramePublicationProvenance& current, const CommandEvidence& command,
    const std::optional<PublicationEvidence>& accepted, const std::optional<PublicationEvidence>& drawn,
    std::optional<double> stableEnginePosition, CompletionRequirement requirement)
{
    if (!(command.provenance == current) || !command.settlement.isComplete()) {
        return false;
    }
    if (requiresDraw(requirement)) {
        // Both publications must belong to the current command and be the same one: accepted
        // serial 7 with drawn serial 6 is not yet complete.
        if (!accepted || !drawn || !(accepted->provenance == current) || !(drawn->provenance == current)
            || accepted->serial != drawn->serial) {
            return false;
        }
    }
    // Reached by audio requirements without a draw check; plain audio skips this too and completes
    // on the settled command alone.
    if (requiresStablePause(requirement)) {
        return stableEnginePosition && std::isfinite(*stableEnginePosition);
    }
    return true;
}

} // namespace orvan::PositionAdmissionContracts
