// The video view's side of captures, presentation holds and the scrub
// cache: each call goes to the main view's frame pipeline, and the view
// redisplays wherever the picture on screen may have changed. A view
// without a pipeline answers as the pipeline does when it refuses.
#include "Rendering/Views/MPVRenderView.hpp"

#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"

namespace orvan {

// Causal captures.

void MPVRenderView::publishCurrentFrame(const PositionPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    // Nothing is redisplayed after a capture. The picture on screen changes when the publication
    // is accepted, pinned or revealed, and those methods ask for the redraw.
    if (pipeline_)
        pipeline_->publishCurrentFrame(provenance, evidence);
}

void MPVRenderView::publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    if (pipeline_)
        pipeline_->publishAppDrivenMovementFrame(provenance, evidence);
}

void MPVRenderView::captureMediaLoadFrame(const MediaSessionID& id, const MPVDecoderFrameEvidence& evidence)
{
    if (pipeline_)
        pipeline_->captureMediaLoadFrame(id, evidence);
}

bool MPVRenderView::acceptPositionFrame(const std::optional<FramePresentationHoldOwner>& owner,
    const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    // The pipeline has one accept for causal publications, so the position provenance is first
    // wrapped as that kind of cause. Without a pipeline the && stops at once, accepted is false,
    // and no redraw is asked for.
    const bool accepted = pipeline_
        && pipeline_->acceptCausalPublication(owner, CausalFramePublicationProvenance::position(provenance),
            publicationSerial);
    if (accepted)
        redisplay();
    return accepted;
}

bool MPVRenderView::acceptMediaLoadFrame(const MediaSessionID& id, std::uint64_t publicationSerial,
    const FramePresentationHoldOwner& owner, const MPVDecoderFrameEvidence& evidence)
{
    // Accepting needs the evidence again, as well as the session and serial, so the caller must
    // keep what it passed to the capture until this point.
    const bool accepted = pipeline_ && pipeline_->acceptMediaLoadFrame(id, publicationSerial, owner, evidence);
    if (accepted)
        redisplay();
    return accepted;
}

bool MPVRenderView::pinAppDrivenMovementFrame(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    const bool pinned = pipeline_ && pipeline_->pinAppDrivenMovementLease(owner, provenance, publicationSerial);
    // A refused pin leaves the picture as it was, so a redraw would only repeat the same frame.
    if (pinned)
        redisplay();
    return pinned;
}

bool MPVRenderView::retainAppDrivenMovementFrame(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    // Unlike the pin above, retaining asks for no redraw: success is reported to the caller and
    // the screen is left alone.
    return pipeline_ && pipeline_->retainAppDrivenMovementLease(owner, provenance, publicationSerial);
}

bool MPVRenderView::retainPositionFrame(const FramePresentationHoldOwner& owner,
    const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    return pipeline_ && pipeline_->retainPositionPublication(owner, provenance, publicationSerial);
}

void MPVRenderView::discardAppDrivenMovementFrame(const PreviewOperationToken& request)
{
    if (pipeline_)
        pipeline_->discardApplicationDrivenPublication(request);
}

void MPVRenderView::discardPositionFrames(const PositionOperationToken& token)
{
    if (pipeline_)
        pipeline_->discardPositionPublications(token);
}

void MPVRenderView::discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence)
{
    // This discard names one publication by serial and evidence, where the two above work by the
    // request or token that caused the captures.
    if (pipeline_)
        pipeline_->discardFramePublication(serial, evidence);
}

// Presentation holds.

FramePresentationHold MPVRenderView::holdFramePresentation(const FramePresentationHoldOwner& owner)
{
    // The default hold stands for no hold at all, and the early return also skips the redraw.
    if (!pipeline_)
        return {};
    // The hold is taken before the redraw is asked for, so that the redraw already works under it.
    // The pipeline returns a hold here and no success flag, which is why the redraw does not
    // depend on the result.
    const auto hold = pipeline_->holdPresentation(owner);
    redisplay();
    return hold;
}

bool MPVRenderView::pinFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    const bool pinned = pipeline_ && pipeline_->pinPresentation(owner, publicationSerial);
    if (pinned)
        redisplay();
    return pinned;
}

bool MPVRenderView::revealFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    const bool revealed = pipeline_ && pipeline_->revealPresentation(owner, publicationSerial);
    if (revealed)
        redisplay();
    return revealed;
}

std::optional<FramePresentationHold> MPVRenderView::holdSettledPausePresentation(std::uint64_t generation,
    std::uint64_t expectedLatestSerial)
{
    if (!pipeline_)
        return std::nullopt;
    // Callers give only a generation. The owner is built from it here, so a later release or
    // transfer of this hold must name a settled pause owner of the same generation.
    auto hold = pipeline_->holdSettledPausePresentation(FramePresentationHoldOwner::settledPause(generation),
        expectedLatestSerial);
    // An empty result means the pipeline took no hold, so the picture is left alone and the caller
    // gets the empty value.
    if (hold)
        redisplay();
    return hold;
}

bool MPVRenderView::releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest)
{
    // The step's origin must be drawn on main before the hold ends, so that
    // the release keeps the frame the step started from.
    const bool released = pipeline_ && pipeline_->releaseFramePresentation(owner, showLatest, [this] { paintNow(); });
    // This redraw is separate from the paintNow callback above. The callback draws within the
    // release, while the hold still stands; this one follows once the hold has ended and shows
    // what the release left to present.
    if (released)
        redisplay();
    return released;
}

bool MPVRenderView::retainFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial)
{
    return pipeline_ && pipeline_->retainPresentation(owner, publicationSerial);
}

bool MPVRenderView::transferFramePresentation(const FramePresentationHoldOwner& from,
    const FramePresentationHoldOwner& to,
    std::optional<std::uint64_t> retaining)
{
    // A transfer changes who owns the hold and asks for no redraw. An empty retaining is passed on
    // as it is.
    return pipeline_ && pipeline_->transferPresentation(from, to, retaining);
}

void MPVRenderView::discardRetainedFramePresentation(const FramePresentationHoldOwner& owner)
{
    if (pipeline_)
        pipeline_->discardRetainedPresentation(owner);
}

// The redraw reaches the screen as any publication does: its delivery
// redisplays the view.
bool MPVRenderView::followHeldPictureRedraws(const FramePresentationHoldOwner& owner)
{
    return pipeline_ && pipeline_->followHeldPictureRedraws(owner);
}

std::optional<PlaybackTransportAnchor> MPVRenderView::takeStepPreviewForTracking()
{
    if (!pipeline_)
        return std::nullopt;
    // The result is an anchor, which does not say whether the picture changed, so the pipeline
    // gets the redraw as a callback and decides itself whether to run it.
    return pipeline_->takeStepPreviewForTracking([this] { redisplay(); });
}

std::optional<FramePresentationHoldOwner> MPVRenderView::framePresentationHoldOwner() const
{
    // Empty covers two cases the caller cannot tell apart: no pipeline, or a pipeline that reports
    // no owner.
    return pipeline_ ? pipeline_->presentationHoldOwner() : std::nullopt;
}

std::optional<DrawnStepPreview> MPVRenderView::drawnStepPreview() const
{
    return pipeline_ ? pipeline_->drawnStepPreview() : std::nullopt;
}

bool MPVRenderView::revealStepPreview(std::uint64_t publicationSerial)
{
    // Unlike revealFramePresentation, this asks for no redraw itself and only passes on the
    // pipeline's answer.
    return pipeline_ && pipeline_->revealStepPreview(publicationSerial);
}

bool MPVRenderView::hasRetainedInitialPicture() const
{
    return pipeline_ && pipeline_->hasRetainedInitialPicture();
}

FramePresentationTraceSnapshot MPVRenderView::framePresentationTraceSnapshot() const
{
    return pipeline_ ? pipeline_->traceSnapshot() : FramePresentationTraceSnapshot {};
}

// The scrub cache.

void MPVRenderView::connectScrubCache()
{
    // Without the engine framework's cache, the program's own answers.
    MPVRenderAPI& api = MPVScrubCache::usesDecodedFrameCache()
        ? static_cast<MPVRenderAPI&>(DecodedFrameScrubCacheAPI::shared())
        : LibMPVRenderAPI::shared();
    // The cast above gives both branches one type, since the two shared objects are of different
    // classes. Until this line has run, the scrub methods below answer as a miss, empty or false.
    // Running it again destroys the earlier cache and whatever state it held.
    scrubCache_ = std::make_unique<MPVRenderViewScrubCache>(pipeline_, api);
    // Both callbacks capture this view, which is sound because the view owns the cache. They are
    // set right after construction, before any scrub call can reach the cache through the view.
    scrubCache_->onRedisplay = [this] { redisplay(); };
    // This one draws before it returns, through the surface's present or the widget's repaint, for
    // when the cache cannot wait for a later redraw. A call made during a surface present is the
    // exception: it schedules another present.
    scrubCache_->onDisplayNow = [this] { paintNow(); };
}

CachedScrubPreviewResult MPVRenderView::previewCachedScrubFrame(const FramePresentationHoldOwner& owner, double target,
    double frameInterval, double prefetchLead,
    std::optional<double> orderedFrom,
    bool allowsPartialCoverage, bool refresh)
{
    // These methods test the cache, not the pipeline, because it is connected separately. A miss
    // is an ordinary answer, so callers need no special case for a view without a cache.
    if (!scrubCache_)
        return CachedScrubPreviewResult::miss();
    return scrubCache_->previewCachedScrubFrame(owner, target, frameInterval, prefetchLead, orderedFrom,
        allowsPartialCoverage, refresh);
}

std::optional<PresentationFrame> MPVRenderView::previewCachedNeighbour(const FrameStepPreviewRequest& request,
    double frameInterval)
{
    // The frame is handed back to the caller and no redraw is asked for here. Any redraw the cache
    // itself wants goes through its two callbacks.
    return scrubCache_ ? scrubCache_->previewCachedNeighbour(request, frameInterval) : std::nullopt;
}

void MPVRenderView::cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner)
{
    if (scrubCache_)
        scrubCache_->cancelCachedScrubPrefetch(owner);
}

void MPVRenderView::updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget,
    double target, double displayed, double frameInterval,
    double pixelTolerance, bool allowsRestart)
{
    if (scrubCache_)
        scrubCache_->updateScrubDecodeTarget(owner, runningTarget, target, displayed, frameInterval, pixelTolerance,
            allowsRestart);
}

void MPVRenderView::planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed,
    double frameInterval, double pixelTolerance)
{
    if (scrubCache_)
        scrubCache_->planScrubDecode(owner, target, displayed, frameInterval, pixelTolerance);
}

std::optional<double> MPVRenderView::consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner, double target)
{
    return scrubCache_ ? scrubCache_->consumeScrubDecodeKeyframe(owner, target) : std::nullopt;
}

std::optional<ScrubGOPRetirement> MPVRenderView::consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner,
    double target)
{
    return scrubCache_ ? scrubCache_->consumeScrubGOPRetirement(owner, target) : std::nullopt;
}

bool MPVRenderView::offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target)
{
    // False without a cache, the same answer as an offer the cache turns down, so the caller has
    // one path for both.
    return scrubCache_ && scrubCache_->offerScrubRelease(token, runningTarget, target);
}

void MPVRenderView::clearScrubDecodeTarget(const FramePresentationHoldOwner& owner)
{
    if (scrubCache_)
        scrubCache_->clearScrubDecodeTarget(owner);
}

} // namespace orvan
