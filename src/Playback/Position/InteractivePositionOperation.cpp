/*
 * Decides which frames a running scrub may accept, judging by its session and its queue of
 * requests. The queries change nothing: they weigh the session's token, completion and ordering
 * against the request in flight and the pending one. Finished publications are matched by equal
 * token and target, while keyframes on the way are judged by direction, last drawn position and
 * the request's policy.
 */
#include "Playback/Position/InteractivePositionOperation.hpp"

#include "Playback/Model/PlaybackAlgorithms.hpp"

namespace orvan {

namespace {

using Direction = FramePresentationSession::Direction;
using FollowOrdering = FramePresentationSession::FollowOrdering;

// The comparison is strict, so a frame at the last drawn position is no progress: going forward
// from 12.0, a frame at 12.0 fails and one at 12.5 passes.
bool isBeyond(double position, double lastDrawn, Direction direction)
{
    return direction == Direction::forward ? position > lastDrawn : position < lastDrawn;
}

} // namespace

// A displayed origin counts just like a settled frame; in other states there is no settled
// presentation.
std::optional<ScrubPublicationProgress::Presentation> ScrubPublicationProgress::settledPresentation() const
{
    if (const auto* origin = std::get_if<DisplayedOrigin>(&value)) {
        return Presentation { origin->position, origin->serial };
    }
    if (const auto* settled = std::get_if<Settled>(&value)) {
        return Presentation { settled->position, settled->serial };
    }
    return std::nullopt;
}

bool ScrubPublicationProgress::isCachedPreview() const
{
    return is<CachedPreview>() || is<CachedPositionUnchanged>() || is<AwaitingScrubRefinement>();
}

bool ScrubPublicationProgress::hasNativeScrubDecode() const
{
    return is<DecodingScrubPreview>() || is<FinishingScrubDecode>();
}

std::optional<double> InteractivePositionOperation::preparedTarget() const
{
    if (!prepared || !prepared->evidence.ticket.isCurrent()) {
        return std::nullopt;
    }
    return prepared->position;
}

bool InteractivePositionOperation::acceptsPublication(const PositionPublicationProvenance& provenance) const
{
    if (!session.token || !(*session.token == provenance.token)) {
        return false;
    }
    // While a request is in flight its target alone decides, even if a newer target is already
    // pending.
    if (seekUpdates.inFlightRequestID && seekUpdates.inFlightValue) {
        return provenance.target == seekUpdates.inFlightValue->target;
    }
    if (!session.completion.inputHasEnded()) {
        return false;
    }
    // The prepared position, the final target and the publication must all agree. Once the
    // evidence goes stale, preparedTarget() is empty and the match fails.
    return provenance.stage == PositionPublicationStage::exact && preparedTarget() == provenance.target
        && session.finalTarget() == provenance.target && !seekUpdates.pendingValue;
}

bool InteractivePositionOperation::allowsIntermediaryKeyframes() const
{
    if (session.completion.inputHasEnded()) {
        return false;
    }
    const auto& inFlight = seekUpdates.inFlightValue;
    // Under a fixed direction the request in flight decides. Otherwise the pending one takes
    // precedence, so a newer request without intermediary frames stops them before it is even
    // sent.
    if (session.ordering && session.ordering->direction()) {
        return inFlight && inFlight->policy.allowsIntermediaryFrames;
    }
    if (const auto& pending = seekUpdates.pendingValue) {
        return pending->policy.allowsIntermediaryFrames;
    }
    return inFlight && inFlight->policy.allowsIntermediaryFrames;
}

std::optional<InteractiveSeekRequest> InteractivePositionOperation::requestAcceptingKeyframe(double position,
    double elapsed) const
{
    if (session.completion.kind() == ScrubSessionCompletion::Kind::continuousInputEnded) {
        return std::nullopt;
    }
    const bool isPending = seekUpdates.pendingValue.has_value();
    const auto& candidate = isPending ? seekUpdates.pendingValue : seekUpdates.inFlightValue;
    if (!candidate) {
        return std::nullopt;
    }
    const auto& ordering = session.ordering;
    const auto fixed = ordering ? ordering->direction() : std::nullopt;
    if (candidate->policy.allowsIntermediaryFrames) {
        if (fixed) {
            return std::nullopt;
        }
        const auto following = ordering ? ordering->establishedScrubDirection() : std::nullopt;
        // While input continues, an established direction admits a keyframe only with no draw
        // outstanding and past the last drawn frame.
        if (!session.completion.inputHasEnded() && following
            && (ordering->pendingDraw() || !isBeyond(position, ordering->lastDrawnPosition(), *following))) {
            return std::nullopt;
        }
    } else if (isPending || (fixed && !isBeyond(position, ordering->lastDrawnPosition(), *fixed))) {
        // Without intermediary frames the request must already be in flight. A fixed direction
        // comes from the ordering, so the ordering exists wherever it is dereferenced here.
        return std::nullopt;
    }
    if (!ApproximateKeyframeAcceptance::accepts(position, candidate->target, candidate->policy, elapsed)) {
        return std::nullopt;
    }
    return candidate;
}

} // namespace orvan
