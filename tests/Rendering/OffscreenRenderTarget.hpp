#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <gtest/gtest.h>

namespace orvan::test {

// An offscreen compatibility-profile context, shared with the application's
// global one, made current and drawing into a texture of its own at a given
// size and format.
class OffscreenRenderTarget final {
public:
    ::testing::AssertionResult open(int width, int height, GLint internalFormat, GLenum type)
    {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        context.setShareContext(QOpenGLContext::globalShareContext());
        if (!context.create())
            return ::testing::AssertionFailure() << "no OpenGL context";
        if (!context.makeCurrent(&surface))
            return ::testing::AssertionFailure() << "the OpenGL context cannot be made current";
        gl = context.extraFunctions();
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (const GLenum status = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE)
            return ::testing::AssertionFailure() << "framebuffer incomplete: 0x" << std::hex << status;
        gl->glViewport(0, 0, width, height);
        return ::testing::AssertionSuccess();
    }

    // With the context still current; whatever else the test made in it is
    // released first.
    void close()
    {
        if (!gl)
            return;
        gl->glDeleteTextures(1, &texture);
        gl->glDeleteFramebuffers(1, &framebuffer);
        context.doneCurrent();
        gl = nullptr;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLExtraFunctions* gl = nullptr;
    GLuint texture = 0;
    GLuint framebuffer = 0;
};

} // namespace orvan::test
