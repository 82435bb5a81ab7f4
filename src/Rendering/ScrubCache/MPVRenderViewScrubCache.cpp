/*
 * Carries the main view's preview and decode-steering requests to the scrub cache of its frame
 * pipeline. Previews pass through preview, which records the drawn position under the picture's
 * serial before the view is asked to redisplay. Steering calls check their capability flag, pack
 * their values into a list and pass through send, which hands the list on with the owner on whose
 * behalf it is made. Without a pipeline cache_ stays empty, and preview and send then answer a
 * miss or none.
 */
#include "Rendering/ScrubCache/MPVRenderViewScrubCache.hpp"

#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/ScrubCache/ScrubDecodeParameterLists.hpp"

namespace orvan {

MPVRenderViewScrubCache::MPVRenderViewScrubCache(std::shared_ptr<MPVFramePipeline> pipeline, MPVRenderAPI& api,
    MPVScrubCacheCapabilities capabilities)
    : capabilities_(capabilities)
{
    // capabilities_ already holds its copy by now, so moving the parameter into the interface
    // takes nothing from the checks made here.
    if (pipeline)
        cache_.emplace(std::move(pipeline), api, std::move(capabilities));
}

CachedScrubPreviewResult MPVRenderViewScrubCache::previewCachedScrubFrame(const FramePresentationHoldOwner& owner,
    double target, double frameInterval,
    double prefetchLead,
    std::optional<double> orderedFrom,
    bool allowsPartialCoverage, bool refresh)
{
    const auto result = preview({ owner, target, frameInterval, prefetchLead, orderedFrom, allowsPartialCoverage,
        refresh, std::nullopt });
    // A redisplay is requested only for a new picture; a miss leaves the screen as it is.
    if (result.picture())
        redisplay();
    return result;
}

// The origin serves as both target and ordered-from position, and the request itself carries the
// direction, so the neighbour is found relative to the origin. The lead of 0 asks for no prefetch.
std::optional<PresentationFrame> MPVRenderViewScrubCache::previewCachedNeighbour(const FrameStepPreviewRequest& request,
    double frameInterval)
{
    // Partial coverage keeps a step from queueing a prefetch.
    const auto result = preview({ FramePresentationHoldOwner::nativeFrameStep(), request.origin, frameInterval, 0,
        request.origin, true, false, request });
    if (!result.picture())
        return std::nullopt;
    // The views are marked first and the main view is then drawn at once, so the step shows
    // without waiting for the next ordinary redisplay.
    redisplay();
    // Calls a copy, so the callback may replace onDisplayNow while it runs.
    if (auto display = onDisplayNow)
        display();
    return result.picture();
}

// A drawn preview keeps its sampled position under its serial, so frame
// admission and the trace can read where the picture is.
CachedScrubPreviewResult MPVRenderViewScrubCache::preview(const CachedScrubPreviewRequest& request)
{
    if (!cache_)
        return CachedScrubPreviewResult::miss();
    const auto result = cache_->previewCachedScrubFrame(request);
    // The serial ties the position to this publication; recorded without it, the position could be
    // taken for that of a later picture.
    if (const auto& picture = result.picture())
        cache_->pipeline().recordSampledPosition(picture->position(), picture->serial);
    return result;
}

void MPVRenderViewScrubCache::cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner)
{
    if (cache_)
        cache_->cancelCachedScrubPrefetch(owner);
}

void MPVRenderViewScrubCache::updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget,
    double target, double displayed, double frameInterval,
    double pixelTolerance, bool allowsRestart)
{
    // Tested before the list is built, so an engine without retargeting is sent nothing.
    if (!capabilities_.supportsDecodeRetargeting)
        return;
    send(owner, MPVScrubCache::scrubDecodeTargetParameter,
        ScrubDecodeParameterLists::decodeTarget(runningTarget, target, displayed, frameInterval, pixelTolerance,
            allowsRestart));
}

void MPVRenderViewScrubCache::planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed,
    double frameInterval, double pixelTolerance)
{
    if (!capabilities_.supportsDecodePlanning)
        return;
    // The plan also carries whether jump previews are supported, as that flag is separate from the
    // planning capability tested above.
    send(owner, MPVScrubCache::scrubDecodePlanParameter,
        ScrubDecodeParameterLists::decodePlan(target, displayed, frameInterval, pixelTolerance,
            capabilities_.supportsJumpPreview));
}

std::optional<double> MPVRenderViewScrubCache::consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner,
    double target)
{
    if (!capabilities_.supportsDecodePlanning)
        return std::nullopt;
    // The target goes in as the single element and the answer is read from the front of the
    // returned list, so an empty list counts as no answer.
    const auto list = send(owner, MPVScrubCache::scrubDecodePlanResultParameter, { target });
    if (!list || list->empty())
        return std::nullopt;
    return list->front();
}

std::optional<ScrubGOPRetirement> MPVRenderViewScrubCache::consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner,
    double target)
{
    if (!capabilities_.supportsGOPRetirement)
        return std::nullopt;
    // The list is sent with three elements to make room for the three values read back; a shorter
    // reply is refused before it is indexed.
    const auto list = send(owner, MPVScrubCache::scrubGOPRetirementParameter, { target, 0.0, 0.0 });
    if (!list || list->size() < 3)
        return std::nullopt;
    return ScrubGOPRetirement { (*list)[0], (*list)[1], (*list)[2] };
}

bool MPVRenderViewScrubCache::offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target)
{
    if (!capabilities_.supportsScrubRelease)
        return false;
    // The values sent back are not used: the presence of a list is the acceptance. The owner is
    // built from the token, so the offer is made for that scrub operation.
    return send(FramePresentationHoldOwner::scrubbing(token), MPVScrubCache::scrubReleaseParameter,
        { runningTarget, target })
        .has_value();
}

// Sends an empty list for the target and for the plan. The two capabilities are independent, so
// either may be sent without the other.
void MPVRenderViewScrubCache::clearScrubDecodeTarget(const FramePresentationHoldOwner& owner)
{
    if (capabilities_.supportsDecodeRetargeting)
        send(owner, MPVScrubCache::scrubDecodeTargetParameter, {});
    if (capabilities_.supportsDecodePlanning)
        send(owner, MPVScrubCache::scrubDecodePlanParameter, {});
}

std::optional<std::vector<double>> MPVRenderViewScrubCache::send(const FramePresentationHoldOwner& owner, int type,
    std::vector<double> values)
{
    // The one place where steering calls meet a view without a pipeline, so the callers above need
    // no check of their own.
    if (!cache_)
        return std::nullopt;
    return cache_->scrubDecodeParameter(owner, type, std::move(values));
}

void MPVRenderViewScrubCache::redisplay() const
{
    // Copied before the call for the same reason as onDisplayNow; an unset callback is skipped.
    if (auto callback = onRedisplay)
        callback();
}

} // namespace orvan
