#pragma once

#include "Rendering/Frames/Render/FrameRenderBackend.hpp"

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_3_2_Compatibility;
class QThread;

namespace orvan {

// The frame pipeline's OpenGL side: a compatibility-profile context of its
// own, current only on the render thread, on an offscreen surface, sharing
// its objects with the views' context group so that they can draw the slots.
class GLFrameRenderBackend final : public FrameRenderBackend {
public:
    // Engine-framework extensions: whether float frames can be rendered,
    // and the render parameter through which the engine reports a float
    // frame's peak luminance.
    static constexpr int floatFrameSupportQuery = 10012;
    static constexpr int peakLuminanceParameter = 10013;

    // Main thread; the context then belongs to renderThread. None when no
    // OpenGL context can be created.
    static std::unique_ptr<GLFrameRenderBackend> create(QThread* renderThread);
    ~GLFrameRenderBackend() override;

    bool makeCurrent() override;
    void clearCurrent() override;
    bool takeFrameUpdate(mpv_render_context* context) override;
    bool supportsFloatFrames(mpv_render_context* context) override;
    std::optional<std::uint64_t> nextFrameFlags(mpv_render_context* context) override;
    void deleteFence(FrameFence fence) override;
    void waitOnGPU(FrameFence fence) override;
    void allocate(FrameSlot& slot, FrameRenderSize size, FrameSlotStorage storage) override;
    FrameRenderOutcome renderPicture(mpv_render_context* context, const FrameSlot& slot, FrameRenderSize size) override;
    bool takeFrameWithoutRendering(mpv_render_context* context) override;
    FrameFence fenceAndFlush() override;
    void finish() override;
    void deleteSlotObjects(FrameSlot& slot) override;

    QOpenGLContext* context() const { return context_.get(); }

private:
    GLFrameRenderBackend(std::unique_ptr<QOffscreenSurface> surface, std::unique_ptr<QOpenGLContext> context);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    // Resolved on the render thread the first time the context is current.
    QOpenGLFunctions_3_2_Compatibility* gl_ = nullptr;
};

} // namespace orvan
