// A cached scrub preview on real OpenGL (llvmpipe under Xvfb): the picture
// the engine framework draws lands in the held slot, and the engine's own
// stream stays in the published one. The engine is scripted: ordinary
// frames clear their slot to blue, the framework's previews to red.
#include "DecoderTestSupport.hpp"
#include "FakeMPVRenderAPI.hpp"
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/ScrubCache/MPVRenderViewScrubCache.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <array>

namespace orvan {
namespace {

using namespace orvan::test;

// Needs a current OpenGL context on the calling thread. It leaves framebuffer 0 bound, so later
// calls don't draw into the slot by accident.
void clearBound(GLuint framebuffer, float red, float green, float blue)
{
    auto* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glClearColor(red, green, blue, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The pipeline's OpenGL side with a scripted engine in place of libmpv's
// render calls: every render is a new frame, drawn as plain blue.
class ScriptedEngineBackend final : public FrameRenderBackend {
public:
    // Takes over the real backend. Contexts, slot storage and fences are forwarded to it, while
    // the questions about the engine get fixed answers.
    explicit ScriptedEngineBackend(std::unique_ptr<GLFrameRenderBackend> gl)
        : gl_(std::move(gl))
    {
    }

    bool makeCurrent() override { return gl_->makeCurrent(); }
    void clearCurrent() override { gl_->clearCurrent(); }
    bool takeFrameUpdate(mpv_render_context*) override { return true; }
    bool supportsFloatFrames(mpv_render_context*) override { return false; }
    std::optional<std::uint64_t> nextFrameFlags(mpv_render_context*) override { return 1; }
    void deleteFence(FrameFence fence) override { gl_->deleteFence(fence); }
    void waitOnGPU(FrameFence fence) override { gl_->waitOnGPU(fence); }
    void allocate(FrameSlot& slot, FrameRenderSize size, FrameSlotStorage storage) override
    {
        gl_->allocate(slot, size, storage);
    }
    // Ignores the render context and the size: the whole slot framebuffer turns blue, which is how
    // the test recognises the engine's own stream.
    FrameRenderOutcome renderPicture(mpv_render_context*, const FrameSlot& slot, FrameRenderSize) override
    {
        clearBound(slot.framebuffer, 0, 0, 1);
        return { 0, 0 };
    }
    bool takeFrameWithoutRendering(mpv_render_context*) override { return true; }
    FrameFence fenceAndFlush() override { return gl_->fenceAndFlush(); }
    void finish() override { gl_->finish(); }
    void deleteSlotObjects(FrameSlot& slot) override { gl_->deleteSlotObjects(slot); }

private:
    std::unique_ptr<GLFrameRenderBackend> gl_;
};

TEST(CachedScrubPreviewRendering, PreviewPictureIsTheHeldSlotAndTheStreamKeepsItsOwn)
{
    // The queue comes first because the OpenGL backend is created for its thread. Both are then
    // moved into the pipeline, so the test must not use either pointer afterwards.
    auto queue = std::make_unique<SerialTaskQueue>(frameRenderQueueLabel);
    auto gl = GLFrameRenderBackend::create(queue->thread());
    ASSERT_TRUE(gl) << "no OpenGL context";
    auto pipeline = MPVFramePipeline::create(std::make_unique<ScriptedEngineBackend>(std::move(gl)), std::move(queue));
    const auto context = fakeRenderContext();
    pipeline->configure(true, context, { 64, 48 }, makeDomain(), false);
    // Waits until the first blue frame is published. The preview's expected serial 2 below counts
    // on exactly one publication having happened before it.
    ASSERT_TRUE(runMainUntil([&] { return pipeline->latestFramePublicationSerial() == 1; }, 10));

    // The same owner value is used for the hold and for the request. A preview asked for by anyone
    // but the holder would be a miss.
    const auto owner = FramePresentationHoldOwner::scrubbing(
        PositionOperationToken(mediaSession(1), PositionOperationGeneration(4)));
    pipeline->holdPresentation(owner);
    FakeMPVRenderAPI api;
    // Element 2 of the preview list is where the framework reports the position it drew. A finite
    // value there, with a successful render, makes the result a frame.
    api.writes[MPVScrubCache::previewParameter][2] = 4.96;
    // Draws into the framebuffer named in the render call, so red appears in the held slot only if
    // the pipeline passed that slot's framebuffer.
    api.onRender = [](const mpv_opengl_fbo& target) { clearBound(static_cast<GLuint>(target.fbo), 1, 0, 0); };
    MPVScrubCacheInputs level;
    level.frameworkABI = "12";
    level.bundleMode = "prefetch";
    MPVRenderViewScrubCache view(pipeline, api, MPVScrubCacheCapabilities::decide(level));

    const auto result = view.previewCachedScrubFrame(owner, 5.0, 0.04, 0.75, 4.0, false, false);
    ASSERT_EQ(result.kind(), CachedScrubPreviewResult::Kind::frame);
    EXPECT_EQ(result.picture()->serial, 2u);

    // The pair holds copies of both slots, which stay usable after inspect returns. Dereferencing
    // the two indexes relies on the published frame and the successful preview checked above.
    const auto [held, published] = pipeline->inspect([](const FramePipelineState& state) {
        return std::pair(state.slot(*state.heldPresentationSlot), state.slot(*state.publishedSlot));
    });
    EXPECT_TRUE(held.readyFence.has_value());
    // Reads back one pixel through performRenderAPI, since the OpenGL calls need the pipeline's
    // context to be current. (32, 24) is the middle of the 64 by 48 picture. The framebuffer
    // binding goes back to 0 before the pixel is returned.
    const auto centre = [&](const FrameSlot& slot) {
        return pipeline->performRenderAPI([&] {
            auto* functions = QOpenGLContext::currentContext()->functions();
            std::array<std::uint8_t, 4> pixel {};
            functions->glBindFramebuffer(GL_FRAMEBUFFER, slot.framebuffer);
            functions->glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
            functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return pixel;
        });
    };
    // Red in the held slot and blue in the published one shows that the preview went to a slot of
    // its own and did not overwrite the stream's picture.
    EXPECT_EQ(centre(held), (std::array<std::uint8_t, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(centre(published), (std::array<std::uint8_t, 4> { 0, 0, 255, 255 }));

    pipeline->stopAndReleaseFrames();
}

} // namespace
} // namespace orvan
