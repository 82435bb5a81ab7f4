#pragma once

#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/MainView/CachedScrubPreviewResult.hpp"
#include "Rendering/Frames/CachedScrubPreviewRequest.hpp"
#include "Rendering/ScrubCache/CachedScrubPreviewLists.hpp"
#include "Rendering/ScrubCache/CachedScrubPreviewPublication.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class MPVFramePipeline;
class MPVRenderAPI;

// The frame pipeline's side of the engine framework's scrub cache: the
// render-queue work that sends the cache's custom render parameters and
// turns a picture the cache drew into a held publication of its owner.
// Callers are on the main thread and wait while the render queue runs the
// engine call, serial with the render loop; the pipeline's lock is taken
// only around the checks and the publication, never across an engine call.
class MPVScrubCacheInterface final {
public:
    // `api` must outlive the interface (libmpv's is a process-wide one).
    MPVScrubCacheInterface(std::shared_ptr<MPVFramePipeline> pipeline, MPVRenderAPI& api,
        MPVScrubCacheCapabilities capabilities = MPVScrubCache::capabilities());

    const MPVScrubCacheCapabilities& capabilities() const { return capabilities_; }
    MPVFramePipeline& pipeline() const { return *pipeline_; }

    CachedScrubPreviewResult previewCachedScrubFrame(const CachedScrubPreviewRequest& request);
    void cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner);
    // Sends one decode-steering list (an empty one as a null pointer) while
    // the owner holds the presentation; the list as the engine left it, or
    // none when the call was not made or failed.
    std::optional<std::vector<double>> scrubDecodeParameter(const FramePresentationHoldOwner& owner, int type,
        std::vector<double> values);

private:
    struct Drawing;

    // Runs on the render queue with the pipeline's OpenGL context current;
    // `fallback` when it cannot be made current.
    template <class Result, class Body>
    Result onRenderQueue(Result fallback, Body&& body);

    CachedScrubPreviewResult previewOnRenderQueue(const CachedScrubPreviewRequest& request, std::uint64_t identity);
    bool isReady(const CachedScrubPreviewRequest& request, mpv_render_context* context);
    std::optional<FrameSlotIndex> prepareSlot(const CachedScrubPreviewPublication::Admission& admission);
    int render(const CachedScrubPreviewRequest& request, const Drawing& drawing, CachedScrubPreviewLists& lists);
    void vacate(FrameSlotIndex slot);
    std::optional<mpv_render_context*> contextHeldBy(const FramePresentationHoldOwner& owner);

    std::shared_ptr<MPVFramePipeline> pipeline_;
    MPVRenderAPI& api_;
    MPVScrubCacheCapabilities capabilities_;
};

} // namespace orvan
