/*
 * A frame passes through up to three slots: disposition judges it without changing anything, the
 * caller records the answer with didPin or didRetain, and frameDrawn turns the pending frame into
 * the last drawn one. Judgements are made against the last drawn position and, while a draw is
 * pending, against that frame too. The ordering selects the rules: a fixed direction enables lag
 * limits, scrub orderings carry their own direction, and orderings that admit by range also use
 * the targets passed without a draw.
 */
#include "Playback/Movement/FrameAdmission/FramePresentationSession.hpp"

#include <cmath>
#include <utility>

namespace orvan {

using PositionAdmissionContracts::FollowOrdering;

FramePresentationSession::FramePresentationSession(FollowOrdering ordering, double drawnPosition,
    std::optional<std::uint64_t> drawnSerial)
    : ordering_(std::move(ordering))
    , lastDrawnPosition_(drawnPosition)
    , lastDrawnSerial_(drawnSerial)
{
}

// Two absent serials do not match: without a known drawn serial there is no position to give.
std::optional<double> FramePresentationSession::position(std::optional<std::uint64_t> drawnSerial) const
{
    if (drawnSerial && lastDrawnSerial_ && *drawnSerial == *lastDrawnSerial_) {
        return lastDrawnPosition_;
    }
    return std::nullopt;
}

std::optional<FramePresentationSession::Direction> FramePresentationSession::direction() const
{
    if (const auto* fixed = ordering_.as<FollowOrdering::Fixed>()) {
        return fixed->direction;
    }
    return std::nullopt;
}

std::optional<FramePresentationSession::Direction> FramePresentationSession::establishedScrubDirection() const
{
    if (const auto* following = ordering_.as<FollowOrdering::ScrubFollowing>()) {
        return following->direction;
    }
    return std::nullopt;
}

bool FramePresentationSession::followsScrubInput() const
{
    return ordering_.as<FollowOrdering::ScrubStarting>() || ordering_.as<FollowOrdering::ScrubFollowing>();
}

// Positive while the frame has yet to reach the target in the direction of movement, negative once
// past it: moving forward, a frame at 9.8 for target 10 lags 0.2. Scrub orderings have no lag, so
// lag limits leave their frames alone.
std::optional<double> FramePresentationSession::lag(double position, double target) const
{
    const auto fixed = direction();
    if (!fixed) {
        return std::nullopt;
    }
    return *fixed == Direction::forward ? target - position : position - target;
}

FramePresentationSession::Disposition FramePresentationSession::follow(const PresentationFrame& frame, double target,
    double lastDrawn, const std::optional<UnpresentedTargetRange>& unpresentedTargets) const
{
    return PositionAdmissionContracts::follow(frame.evidence, target, lastDrawn, ordering_, unpresentedTargets,
        retainedCandidate_ ? std::optional(retainedCandidate_->position()) : std::nullopt, comparisonTolerance);
}

FramePresentationSession::Disposition FramePresentationSession::disposition(const PresentationFrame& frame,
    double target, AdmissionPhase phase, std::optional<double> maximumLag) const
{
    const double position = frame.position();
    if (!std::isfinite(position) || !std::isfinite(target)) {
        return Disposition::discard;
    }
    // Equality is exact here, without the comparison tolerance, and a sampled frame never
    // qualifies even at the same position.
    const bool exactHit = !frame.evidence.isSampled() && position == target;
    if (phase == AdmissionPhase::finalDestination) {
        return exactHit ? Disposition::present : Disposition::discard;
    }
    const auto frameLag = lag(position, target);
    if (maximumLag && frameLag && *frameLag > *maximumLag) {
        return Disposition::discard;
    }
    const Disposition first = follow(frame, target, lastDrawnPosition_, unpresentedTargets_);
    const bool byRange = ordering_.admitsByRange();
    // The serial check lets the retained frame itself be judged again, as retainedFrameToPresent
    // does; without it that frame would count as its own duplicate.
    if (byRange && first == Disposition::retain && retainedCandidate_ && retainedCandidate_->serial != frame.serial
        && std::fabs(retainedCandidate_->position() - position) <= comparisonTolerance) {
        return Disposition::discard; // one retained frame per position
    }
    // With nothing pending the first verdict stands. An exact hit also skips the pending checks,
    // so it can replace a waiting frame.
    if (!pendingDraw_ || exactHit) {
        return first;
    }
    if (pendingDraw_->serial == frame.serial) {
        return Disposition::discard;
    }
    if (maximumLag && direction() && first == Disposition::present
        && std::fabs(position - target) < std::fabs(pendingDraw_->position() - target)) {
        return Disposition::present; // nearer the target than the frame waiting to be drawn
    }
    // The second judgement treats the pending frame as already drawn. When that frame is sampled
    // and this one is not, the passed targets are left out of it.
    const bool dropsRange = byRange && pendingDraw_->evidence.isSampled() && !frame.evidence.isSampled();
    const Disposition second
        = follow(frame, target, pendingDraw_->position(), dropsRange ? std::nullopt : unpresentedTargets_);
    // A frame already retained keeps its slot here against a frame that is not sampled.
    if (byRange && !frame.evidence.isSampled() && retainedCandidate_) {
        return Disposition::discard;
    }
    // Present becomes retain, because the pending frame must be drawn first.
    return second == Disposition::discard ? Disposition::discard : Disposition::retain;
}

// The last drawn position stays unchanged until frameDrawn confirms the draw. Clearing a retained
// copy of the same frame keeps it from being offered again afterwards.
void FramePresentationSession::didPin(const PresentationFrame& frame)
{
    pendingDraw_ = frame;
    if (retainedCandidate_ && retainedCandidate_->serial == frame.serial) {
        retainedCandidate_.reset();
    }
}

bool FramePresentationSession::frameDrawn(std::uint64_t serial, double currentTarget)
{
    // A late or unknown serial changes nothing, so a draw report for a replaced frame cannot move
    // the last drawn position.
    if (!pendingDraw_ || pendingDraw_->serial != serial) {
        return false;
    }
    lastDrawnSerial_ = serial;
    lastDrawnPosition_ = pendingDraw_->position();
    pendingDraw_.reset();
    if (const auto* starting = ordering_.as<FollowOrdering::ScrubStarting>()) {
        // The new ordering is built from the old direction before the assignment replaces the
        // object that starting points into.
        ordering_ = FollowOrdering::scrubFollowing(starting->direction);
        unpresentedTargets_.reset();
    } else if (ordering_.as<FollowOrdering::Adaptive>() && unpresentedTargets_) {
        unpresentedTargets_ = unpresentedTargets_->afterDraw(currentTarget);
    }
    return true;
}

std::optional<PresentationFrame> FramePresentationSession::retainedFrameToPresent(double target,
    std::optional<double> maximumLag) const
{
    if (pendingDraw_ || !retainedCandidate_) {
        return std::nullopt;
    }
    // The candidate is judged afresh, since the target or the last drawn position may have changed
    // since it was retained. It stays retained until didPin or discardRetained clears it.
    if (disposition(*retainedCandidate_, target, AdmissionPhase::preview, maximumLag) != Disposition::present) {
        return std::nullopt;
    }
    return retainedCandidate_;
}

std::optional<double> FramePresentationSession::decodedPreviewBoundary(double target, double maximumLag) const
{
    const auto fixed = direction();
    if (pendingDraw_ || !fixed || !(maximumLag > 0)) {
        return std::nullopt;
    }
    if (*fixed == Direction::forward) {
        if (!(lastDrawnPosition_ < target)) {
            return std::nullopt;
        }
        // With the last drawn frame at 10, target 12 and a maximum lag of 0.5, the boundary is
        // 11.5; had 11.8 been drawn already, it would be 11.8, so the preview never starts behind
        // the picture.
        const double boundary = target - maximumLag;
        return boundary > lastDrawnPosition_ ? boundary : lastDrawnPosition_;
    }
    if (!(lastDrawnPosition_ > target)) {
        return std::nullopt;
    }
    const double boundary = target + maximumLag;
    return boundary < lastDrawnPosition_ ? boundary : lastDrawnPosition_;
}

bool FramePresentationSession::isObsolete(const PresentationFrame& frame, double target,
    std::optional<double> maximumLag) const
{
    const auto frameLag = lag(frame.position(), target);
    return maximumLag && frameLag && *frameLag > *maximumLag;
}

// A reversal keeps the stage: a starting scrub still awaits its first draw, and a following one
// stays established. The acquisition flag matters only when no scrub ordering is set yet.
bool FramePresentationSession::followScrubInput(Direction direction, bool allowsInitialAcquisition)
{
    if (const auto* starting = ordering_.as<FollowOrdering::ScrubStarting>()) {
        if (starting->direction == direction) {
            return false;
        }
        ordering_ = FollowOrdering::scrubStarting(direction);
        return true;
    }
    if (const auto* following = ordering_.as<FollowOrdering::ScrubFollowing>()) {
        if (following->direction == direction) {
            return false;
        }
        ordering_ = FollowOrdering::scrubFollowing(direction);
        return true;
    }
    ordering_ = allowsInitialAcquisition ? FollowOrdering::scrubStarting(direction)
                                         : FollowOrdering::scrubFollowing(direction);
    return true;
}

bool FramePresentationSession::canAdvanceScrub(double position) const
{
    const auto* following = ordering_.as<FollowOrdering::ScrubFollowing>();
    if (!following) {
        return true;
    }
    // Standing still on the drawn position is allowed in both directions.
    return following->direction == Direction::forward ? position >= lastDrawnPosition_
                                                      : position <= lastDrawnPosition_;
}

void FramePresentationSession::targetChanged(double target)
{
    if (!ordering_.admitsByRange() || !std::isfinite(target)) {
        return;
    }
    // The first target opens a range of a single point, and later ones are merged into it until a
    // draw or the end of input changes it.
    unpresentedTargets_ = unpresentedTargets_ ? unpresentedTargets_->including(target)
                                              : UnpresentedTargetRange { target, target };
}

void FramePresentationSession::inputEnded(double position)
{
    if (ordering_.admitsByRange()) {
        // The range collapses to the final position, so targets passed earlier no longer count in
        // admission.
        unpresentedTargets_ = UnpresentedTargetRange { position, position };
    }
}

} // namespace orvan
