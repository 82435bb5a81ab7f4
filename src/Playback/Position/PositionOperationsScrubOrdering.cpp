// A paused scrub's frame order: which direction the picture may move in,
// frames kept for when the input reaches them, and previews drawn straight
// from the engine framework's scrub cache.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

namespace orvan {

namespace {

using Progress = ScrubPublicationProgress;
using FollowOrdering = FramePresentationSession::FollowOrdering;
using Acquisition = ApproximateSeekPolicy::Acquisition;

bool followsInput(const FollowOrdering& ordering)
{
    return ordering.as<FollowOrdering::ScrubStarting>() || ordering.as<FollowOrdering::ScrubFollowing>();
}

} // namespace

// Returns false when there is no ordering or the ordering did not take the input. True means it
// did, even if no token or view exists yet to act on.
bool PositionOperations::updateScrubOrdering(InteractivePositionOperation& operation, Direction direction,
    bool allowsInitialAcquisition)
{
    auto& ordering = operation.session.ordering;
    if (!ordering || !ordering->followScrubInput(direction, allowsInitialAcquisition)) {
        return false;
    }
    const auto& token = operation.session.token;
    const auto view = renderView_.lock();
    if (!token || !view) {
        return true;
    }
    // Frames being fetched ahead were chosen for the earlier input, so that work stops first.
    view->cancelCachedScrubPrefetch(scrubOwner(*token));
    // Turning round leaves a frame that waits to be drawn behind: the frame
    // last drawn is shown again instead.
    const auto& pending = ordering->pendingDraw();
    // Pinning comes last in this condition because it changes the view; the earlier tests must
    // have shown that the pending frame lies on the wrong side.
    if (ordering->ordering().as<FollowOrdering::ScrubFollowing>() && pending
        && !ordering->canAdvanceScrub(pending->position()) && ordering->lastDrawnSerial()
        && view->pinPresentation(scrubOwner(*token), *ordering->lastDrawnSerial())) {
        auto& publication = operation.session.publication;
        if (publication.is<Progress::KeyframePublished>() || publication.is<Progress::CachedPreview>()
            || publication.is<Progress::AcceptedKeyframe>() || publication.is<Progress::ExactPublished>()) {
            // The frame that would have completed this request will not be awaited any longer, so
            // the request is completed here. Otherwise it would keep the queue busy.
            if (const auto requestID = operation.seekUpdates.inFlightRequestID) {
                operation.seekUpdates.complete(*requestID);
            }
            operation.prepared.reset();
            // Progress falls back to the picture last drawn, with its position and serial, so
            // later settlement checks judge what is really on screen.
            publication = { Progress::Settled { ordering->lastDrawnPosition(), ordering->lastDrawnSerial() } };
        }
        ordering->discardPendingDraw();
    }
    return true;
}

// Restarts the frame order from the picture on screen when the fixed direction changes. Fixed
// forward and asked for forward gives false and changes nothing; fixed forward and asked for no
// direction becomes adaptive and gives true.
bool PositionOperations::rebaseInteractiveOrderingIfNeeded(InteractivePositionOperation& operation,
    std::optional<Direction> direction)
{
    const auto& ordering = operation.session.ordering;
    const auto fixed = ordering ? ordering->direction() : std::nullopt;
    if ((!direction && !fixed) || (direction && fixed == direction)) {
        return false;
    }
    // Requests and results made under the old order are dropped before the new one is built.
    takeGeneration();
    operation.seekUpdates.cancel();
    operation.prepared.reset();

    const auto host = host_.lock();
    const auto view = renderView_.lock();
    const bool video = host && videoIsLoaded();
    std::optional<std::uint64_t> shown;
    if (video && view) {
        shown = view->traceSnapshot().drawnPublicationSerial;
    }
    if (video && view && operation.session.token) {
        const auto owner = scrubOwner(*operation.session.token);
        // The shown picture is pinned before the other publications are discarded, so that it
        // stays on screen.
        if (shown) {
            view->pinPresentation(owner, *shown);
        }
        view->discardPositionPublications(*operation.session.token);
        view->discardRetainedPresentation(owner);
    }
    // The anchor falls back step by step. Audio takes the final target. Video takes the ordering's
    // position for the shown serial, then the view's sampled one, then the last drawn position;
    // without an ordering the logical origin remains.
    double anchor = operation.session.logicalOrigin;
    if (host && !video) {
        anchor = operation.session.finalTarget();
    } else if (const auto drawn = ordering ? ordering->position(shown) : std::nullopt) {
        anchor = *drawn;
    } else if (const auto sampled = view ? view->sampledPosition(shown, std::nullopt) : std::nullopt) {
        anchor = *sampled;
    } else if (ordering) {
        anchor = ordering->lastDrawnPosition();
    }
    // Progress and ordering start from the same anchor and serial, so the next frame is judged
    // against the same picture in both.
    operation.session.publication = { Progress::Settled { anchor, shown } };
    operation.session.ordering
        = FramePresentationSession(direction ? FollowOrdering::fixed(*direction) : FollowOrdering::adaptive(), anchor,
            shown);
    return true;
}

// Shows a kept frame once the input has come to it, or drops it when the target has moved so that
// it no longer fits. After the input ends it does nothing, since the final frame is sought by
// other means.
void PositionOperations::presentRetainedInteractiveCandidateIfEligible(InteractivePositionOperation& operation)
{
    auto& ordering = operation.session.ordering;
    const auto& token = operation.session.token;
    const auto view = renderView_.lock();
    if (!ordering || operation.session.completion.inputHasEnded() || !token || !view) {
        return;
    }
    const double target = operation.session.finalTarget();
    const auto owner = scrubOwner(*token);
    const auto& candidate = ordering->retainedCandidate();
    if (candidate
        && ordering->disposition(*candidate, target, FramePresentationSession::AdmissionPhase::preview, std::nullopt)
            == FramePresentationSession::Disposition::discard) {
        view->discardRetainedPresentation(owner);
        ordering->discardRetained();
    }
    // A frame already waiting for its draw goes first; interactiveFrameDrawn calls this again
    // after each draw.
    if (ordering->pendingDraw()) {
        return;
    }
    if (const auto frame = ordering->retainedFrameToPresent(target, std::nullopt)) {
        // The ordering records the pin only if the view made it. On failure both sides forget the
        // frame, so neither refers to one the other has lost.
        if (view->pinPresentation(owner, frame->serial)) {
            ordering->didPin(*frame);
        } else {
            view->discardRetainedPresentation(owner);
            ordering->discardRetained();
        }
    }
}

// Asks the view for a cached picture near the target and records a found one as pinned. Storing
// the operation and completing the request are left to the caller.
CachedScrubPreviewResult PositionOperations::drawCachedScrubPreview(InteractivePositionOperation& operation,
    const PositionOperationToken& token, double target, double frameInterval, bool allowsPartialCoverage,
    bool refresh)
{
    auto& ordering = operation.session.ordering;
    const auto view = renderView_.lock();
    // At most one ordered preview waits for its draw.
    if (!view || (scrubCache_.supportsOrderedPreview && ordering && ordering->pendingDraw())) {
        return CachedScrubPreviewResult::miss();
    }
    // Order is judged from what was last drawn, not from what was last requested.
    const double base = ordering ? ordering->lastDrawnPosition() : operation.session.logicalOrigin;
    // The target lies against the direction of movement, so the picture already shown stands as
    // the answer.
    if (ordering && ordering->ordering().as<FollowOrdering::ScrubFollowing>() && !ordering->canAdvanceScrub(target)) {
        return CachedScrubPreviewResult::covered();
    }
    // Moving backward, the group of pictures before the base is worth
    // fetching ahead.
    const double lead = allowsPartialCoverage || base <= target
        ? 0
        : AppPolicy::Playback::ScrubCache::previousGOPPrefetchLead();
    const auto result = view->previewCachedScrubFrame(scrubOwner(token), target, frameInterval, lead,
        scrubCache_.supportsOrderedPreview ? std::optional(base) : std::nullopt, allowsPartialCoverage, refresh);
    const auto& picture = result.picture();
    // A display refresh that finds no picture writes no trace event.
    if (!refresh || picture) {
        const char* name = picture                                     ? "scrubCache.hit"
            : result.kind() == CachedScrubPreviewResult::Kind::covered ? "scrubCache.covered"
                                                                       : "scrubCache.miss";
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, name, [&] {
            return PlaybackTraceEvent {
                .generationID = token.generation().rawValue(),
                .position = picture ? std::optional(picture->position()) : std::nullopt,
                .requestedPosition = target,
                .publicationSerial = picture ? std::optional(picture->serial) : std::nullopt,
                .payload = { { "partialCoverage", allowsPartialCoverage }, { "displayRefresh", refresh } },
            };
        });
    }
    if (picture) {
        // Without ordered previews, a frame kept earlier gives way to the picture just found.
        if (!scrubCache_.supportsOrderedPreview && ordering) {
            ordering->discardRetained();
        }
        if (ordering) {
            ordering->didPin(*picture);
        }
    }
    return result;
}

// No value means the cache must not answer this request. It needs a paused preview with input
// still running, an ordering that follows that input, and a policy that follows direction and
// allows frames on the way. Even then the cache has the last word.
std::optional<double> PositionOperations::scrubCacheFrameInterval(const InteractivePositionOperation& operation,
    const ApproximateSeekPolicy& policy) const
{
    const auto& ordering = operation.session.ordering;
    if (operation.session.execution != InteractivePositionExecution::pausedPreview
        || operation.session.completion.inputHasEnded() || !ordering || !followsInput(ordering->ordering())
        || !policy.acquisition.followsDirection() || !policy.allowsIntermediaryFrames) {
        return std::nullopt;
    }
    return scrubCache_.frameInterval(core_->state(), requiresRecoveryFrame());
}

} // namespace orvan
