#pragma once

#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "TestMedia.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orvan::test {

// A frame pipeline on its own OpenGL context rendering a real engine's
// video; the engine's update callback only signals render demand. Stays
// where it is made: the callback holds its address.
class LiveFramePipeline final {
public:
    LiveFramePipeline() = default;
    LiveFramePipeline(const LiveFramePipeline&) = delete;
    LiveFramePipeline& operator=(const LiveFramePipeline&) = delete;

    ::testing::AssertionResult open(mpv_handle* engine)
    {
        pipeline = MPVFramePipeline::createOpenGL();
        if (!pipeline)
            return ::testing::AssertionFailure() << "no OpenGL context";
        if (!engine)
            return ::testing::AssertionFailure() << "no engine";
        const auto creation = pipeline->performRenderAPI([engine] { return MPVOpenGLRenderContext::create(engine); });
        if (!std::holds_alternative<mpv_render_context*>(creation))
            return ::testing::AssertionFailure() << "no render context: " << std::get<int>(creation);
        context = std::get<mpv_render_context*>(creation);
        pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context, &renderUpdate, this); });
        return ::testing::AssertionSuccess();
    }

    void close()
    {
        if (!pipeline)
            return;
        if (context)
            pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context, nullptr, nullptr); });
        pipeline->stopAndReleaseFrames();
        if (context)
            pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::free(context); });
        context = nullptr;
    }

    // The 12-bit frame code along the bottom edge of a slot's picture of
    // the given width. The slot holds the picture upright, so its first row
    // is the picture's bottom.
    std::optional<int> frameCode(std::uint32_t framebuffer, int width)
    {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
        const bool read = pipeline->performRenderAPI([&] {
            auto* gl = QOpenGLContext::currentContext()->functions();
            gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl->glReadPixels(0, TestMedia::codeCellSize / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return gl->glGetError() == GL_NO_ERROR;
        });
        if (!read)
            return std::nullopt;
        int code = 0;
        for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
            const auto x = static_cast<std::size_t>(bit * TestMedia::codeCellSize + TestMedia::codeCellSize / 2);
            if (row[x * 4] > 128)
                code |= 1 << bit;
        }
        return code;
    }

    std::shared_ptr<MPVFramePipeline> pipeline;
    mpv_render_context* context = nullptr;

private:
    // Engine thread.
    static void renderUpdate(void* data)
    {
        auto* self = static_cast<LiveFramePipeline*>(data);
        self->pipeline->requestRender(self->context);
    }
};

} // namespace orvan::test
