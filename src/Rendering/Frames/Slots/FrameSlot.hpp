#pragma once

#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"
#include "Rendering/Frames/Slots/FrameSlotContent.hpp"

#include <cstdint>
#include <optional>
#include <vector>

struct __GLsync;

namespace orvan {

// An OpenGL sync object (GLsync), kept opaque so that the bookkeeping needs
// no OpenGL headers.
using FrameFence = __GLsync*;

// The internal formats a slot's texture is allocated in.
enum class FrameSlotStorage : std::int32_t {
    rgba8 = 0x8058, // GL_RGBA8
    rgba16f = 0x881A, // GL_RGBA16F
};

// One offscreen frame buffer of the ring. The GL names, storage, size and
// peak are written only on the render queue, while the slot is being written
// (or at teardown); content, readers and the fence lists are guarded by the
// pipeline's lock.
struct FrameSlot {
    FrameSlotStorage storage = FrameSlotStorage::rgba8;
    // Peak luminance of a float frame in nits; 0 for 8-bit frames and failed
    // renders. Above 0 marks an extended-range frame for the drawing side.
    float peakNits = 0;
    std::uint32_t framebuffer = 0; // 0: not created
    std::uint32_t texture = 0; // 0: not created
    // Size of the last successful allocation; 0 x 0 after a failed one.
    FrameRenderSize size {};
    std::optional<FrameFence> readyFence {};
    // Left by draws that sampled the texture; the GPU waits on them before
    // the slot is written again.
    std::vector<FrameFence> readerFences {};
    std::int64_t readers = 0;
    FrameSlotContent content {};
};

} // namespace orvan
