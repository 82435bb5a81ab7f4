#pragma once

#include "Rendering/Frames/Holds/FramePresentationSurface.hpp"
#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"
#include "Rendering/Frames/Slots/FrameDrawFences.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace orvan {

class MPVFramePipeline;

// The pipeline side of putting one slot on screen: which slot a draw shows
// (the held slot while a hold has an owner, else the published one), the
// readers count and GPU fences that keep the render queue off it while it
// is read, the record of what each surface drew, and the "render.draw"
// trace. One per frame pipeline, used by the views that draw it. Main
// thread, with the drawing context current.
class FramePipelineDrawing final {
public:
    using DrawAction = std::function<void(std::uint32_t texture, FrameRenderSize size, float peakNits)>;

    // The slot a draw would show now; none while the pipeline is disabled
    // or there is nothing to show. A hold without a held slot shows
    // nothing: the published slot is never drawn in its place. The caller
    // holds the pipeline's lock.
    static std::optional<FrameSlotIndex> presentableSlot(const FramePipelineState& state);
    // Whether that slot holds a float frame with a known peak luminance.
    static bool presentableFrameIsLinear(const FramePipelineState& state);
    // Whether the surface's last draw showed the publication a draw would
    // show now: drawing it again would change nothing on screen.
    static bool showsPresentableFrame(const FramePipelineState& state, FramePresentationSurface surface);

    // What a draw is for: the surface's picture on screen, or a read of the
    // picture a draw would show now into a framebuffer that is not shown (a
    // grab of a view whose picture is on screen elsewhere), which leaves the
    // record of what the surface shows and the trace alone.
    enum class Purpose { presentation,
        readBack };

    // Draws the presentable slot through the action (absent when the target
    // view went away: the bookkeeping still happens) and returns false when
    // there was nothing to draw. drawingContext names the OpenGL context
    // the draw runs on.
    bool drawLatestFrame(MPVFramePipeline& pipeline, FramePresentationSurface surface, const void* drawingContext,
        FrameDrawFences& fences, const DrawAction& action, Purpose purpose = Purpose::presentation);

private:
    struct ReaderFence {
        FrameFence fence = nullptr;
        // The publication the slot held when the fence was made; the fence
        // is still in the slot's list exactly while the slot holds it.
        std::uint64_t serial = 0;
    };
    // The newest reader fence of each drawing context on each slot. A slot
    // that is drawn again and again while held gets one fence per context,
    // not one per draw: a context's later fence orders every earlier read of
    // that context.
    std::map<std::pair<const void*, FrameSlotIndex>, ReaderFence> newestReaderFences_;
};

} // namespace orvan
