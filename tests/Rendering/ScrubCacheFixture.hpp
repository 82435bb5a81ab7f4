#pragma once

#include "FakeMPVRenderAPI.hpp"
#include "FramePipelineFixture.hpp"
#include "FramePipelineTestAccess.hpp"
#include "Rendering/ScrubCache/MPVRenderViewScrubCache.hpp"

#include <memory>
#include <string>

namespace orvan::test {

// The engine framework's extension level, as its information file would
// announce it, and the application's cache mode.
inline MPVScrubCacheCapabilities scrubCacheLevel(int level, const char* mode = "prefetch")
{
    MPVScrubCacheInputs inputs;
    inputs.frameworkABI = std::to_string(level);
    inputs.bundleMode = mode;
    return MPVScrubCacheCapabilities::decide(inputs);
}

// The main view's scrub-cache side over a frame pipeline on the scripted
// backend, with a scripted engine framework of the newest level behind the
// render parameters. The pipeline has published serial 1 in slot 0.
class ScrubCacheFixture : public FramePipelineFixture {
protected:
    ScrubCacheFixture() { useLevel(scrubCacheLevel(12)); }

    void useLevel(const MPVScrubCacheCapabilities& capabilities)
    {
        view = std::make_unique<MPVRenderViewScrubCache>(pipeline, api, capabilities);
        view->onRedisplay = [this] { ++redisplays; };
        view->onDisplayNow = [this] { ++immediateDisplays; };
    }

    // The owner holds the presentation with the picture of `serial`.
    void hold(const FramePresentationHoldOwner& owner, std::uint64_t serial = 1)
    {
        const auto slot = slotOf(serial);
        FramePipelineTestAccess::withState(*pipeline, [&](FramePipelineState& current) {
            current.presentationHold.acquire(owner);
            current.heldPresentationSlot = slot;
        });
    }
    // The framework draws a frame at this position at the next render.
    void drawsAt(double position) { api.writes[MPVScrubCache::previewParameter][2] = position; }

    static FramePresentationHoldOwner scrub(std::uint64_t generation = 4)
    {
        return FramePresentationHoldOwner::scrubbing(
            PositionOperationToken(mediaSession(1), PositionOperationGeneration(generation)));
    }

    FakeMPVRenderAPI api;
    std::unique_ptr<MPVRenderViewScrubCache> view;
    int redisplays = 0;
    int immediateDisplays = 0;
};

} // namespace orvan::test
