#pragma once

#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/Stepping/StepAudio/Previewing/FrameStepPreviewRequest.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <optional>

struct mpv_render_context;

namespace orvan {

// The steps of a cached scrub preview taken under the pipeline's lock: the
// admission before anything is asked of the engine, and the publication of
// the drawn picture as the owner's held picture. Both are plain functions
// of the pipeline state; the caller holds the lock.
struct CachedScrubPreviewPublication {
    // What the preview was admitted under; the picture is published only
    // while all of it still holds.
    struct Admission {
        mpv_render_context* context = nullptr;
        FrameRenderSize size {};
        std::uint64_t generation = 0;
        bool operator==(const Admission&) const = default;
    };

    // The renderer is enabled with a render context and a renderable size,
    // and `owner` holds the presentation; for a step, the held slot still
    // shows the publication the step follows.
    static std::optional<Admission> admit(const FramePipelineState& state, const FramePresentationHoldOwner& owner,
        const std::optional<FrameStepPreviewRequest>& step);

    // Stores the fence in the slot and, while the admission still holds,
    // publishes the slot under the next serial as the held picture; returns
    // that serial. Otherwise the slot is vacated and none is returned. A
    // step remembers the slot it replaced (only the first of a series), and
    // a preview without an ordering drops the retained picture.
    static std::optional<std::uint64_t> publish(FramePipelineState& state, FrameSlotIndex slot,
        std::optional<FrameFence> readyFence, const Admission& admission,
        const FramePresentationHoldOwner& owner, bool isStep,
        bool hasOrderedFrom);
};

} // namespace orvan
