#pragma once

#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"
#include "Rendering/Frames/Slots/FrameSlot.hpp"

#include <cstdint>
#include <optional>

struct mpv_render_context;

namespace orvan {

// What one render into a slot gave back.
struct FrameRenderOutcome {
    std::int32_t result = 0; // mpv_render_context_render's code
    float peakNits = 0; // written by the engine for float slots only
};

// The OpenGL and render-API work of a frame pipeline, behind which the
// pipeline's bookkeeping is tested without a GL context. Every call is made
// on the render queue; all but makeCurrent() with the context current.
class FrameRenderBackend {
public:
    virtual ~FrameRenderBackend() = default;

    // False when the context cannot be made current: nothing may be drawn.
    virtual bool makeCurrent() = 0;
    virtual void clearCurrent() = 0;

    // Asks the engine for its frame state; true when a new frame waits.
    virtual bool takeFrameUpdate(mpv_render_context* context) = 0;
    // Whether the engine renders extended-range float frames.
    virtual bool supportsFloatFrames(mpv_render_context* context) = 0;
    // The engine's next-frame flags; none when it cannot say.
    virtual std::optional<std::uint64_t> nextFrameFlags(mpv_render_context* context) = 0;

    virtual void deleteFence(FrameFence fence) = 0;
    // The GPU, not the CPU, waits for the fence.
    virtual void waitOnGPU(FrameFence fence) = 0;
    // Creates the slot's framebuffer and texture when missing and
    // (re)allocates the texture when size or format differ. Sets the slot's
    // size on success, 0 x 0 on any failure.
    virtual void allocate(FrameSlot& slot, FrameRenderSize size, FrameSlotStorage storage) = 0;
    // Renders the engine's picture into the slot's framebuffer, upright
    // (its first row is the picture's bottom).
    virtual FrameRenderOutcome renderPicture(mpv_render_context* context, const FrameSlot& slot, FrameRenderSize size) = 0;
    // Takes the engine's waiting frame without drawing it anywhere, so the
    // engine's video output goes on as after a render; for a redraw of a
    // picture the pipeline already has. False when the engine refused.
    virtual bool takeFrameWithoutRendering(mpv_render_context* context) = 0;
    // A fence behind the commands so far, flushed to the GPU.
    virtual FrameFence fenceAndFlush() = 0;
    virtual void finish() = 0;
    // Deletes the framebuffer and texture and zeroes their names.
    virtual void deleteSlotObjects(FrameSlot& slot) = 0;
};

} // namespace orvan
