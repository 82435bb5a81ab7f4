#pragma once

#include "Rendering/Frames/Slots/FrameSlot.hpp"

#include <optional>

namespace orvan {

// The GPU ordering of a draw against the render queue: the draw's context
// waits on the slot's ready fence, and leaves a fence behind its read.
// Main thread, with the drawing context current.
class FrameDrawFences {
public:
    virtual ~FrameDrawFences() = default;

    // The GPU, not the CPU, waits.
    virtual void waitOnGPU(FrameFence fence) = 0;
    // A fence behind the commands so far, flushed; none when none was made.
    virtual std::optional<FrameFence> fenceAndFlush() = 0;
    virtual void deleteFence(FrameFence fence) = 0;
};

// The same on the current OpenGL context.
class GLFrameDrawFences final : public FrameDrawFences {
public:
    void waitOnGPU(FrameFence fence) override;
    std::optional<FrameFence> fenceAndFlush() override;
    void deleteFence(FrameFence fence) override;
};

} // namespace orvan
