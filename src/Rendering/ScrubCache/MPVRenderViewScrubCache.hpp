#pragma once

#include "Playback/MainView/ScrubGOPRetirement.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Rendering/ScrubCache/MPVScrubCacheInterface.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

// The main video view's scrub-cache operations, through which the position
// operations, the app-driven movement and the playback engine controller
// use the engine framework's cache: previews drawn as held pictures, cached
// neighbours of a frame step, prefetch cancelling and decode steering. Every
// operation does nothing (and answers a miss, none or false) when the
// capability it needs is off, or when the view has no frame pipeline.
//
// Main thread; each operation waits for the render queue.
class MPVRenderViewScrubCache final {
public:
    // Without a pipeline (a projection view, or no OpenGL) nothing is sent.
    MPVRenderViewScrubCache(std::shared_ptr<MPVFramePipeline> pipeline, MPVRenderAPI& api,
        MPVScrubCacheCapabilities capabilities = MPVScrubCache::capabilities());

    // Marks the view and its live projection destination for redisplay.
    std::function<void()> onRedisplay;
    // Draws the main view at once, for a step preview.
    std::function<void()> onDisplayNow;

    CachedScrubPreviewResult previewCachedScrubFrame(const FramePresentationHoldOwner& owner, double target,
        double frameInterval, double prefetchLead,
        std::optional<double> orderedFrom, bool allowsPartialCoverage,
        bool refresh);
    std::optional<PresentationFrame> previewCachedNeighbour(const FrameStepPreviewRequest& request, double frameInterval);
    void cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner);

    void updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget, double target,
        double displayed, double frameInterval, double pixelTolerance, bool allowsRestart);
    void planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed, double frameInterval,
        double pixelTolerance);
    std::optional<double> consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner, double target);
    std::optional<ScrubGOPRetirement> consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner, double target);
    bool offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target);
    void clearScrubDecodeTarget(const FramePresentationHoldOwner& owner);

private:
    CachedScrubPreviewResult preview(const CachedScrubPreviewRequest& request);
    std::optional<std::vector<double>> send(const FramePresentationHoldOwner& owner, int type, std::vector<double> values);
    void redisplay() const;

    std::optional<MPVScrubCacheInterface> cache_;
    MPVScrubCacheCapabilities capabilities_;
};

} // namespace orvan
