/*
 * Manages one offscreen colour target. prepare keeps the GL names it already holds and gives the
 * texture new storage when the size changes; release deletes both names and resets the struct, so
 * a later prepare starts afresh. Both act on whichever context is current, which has to be the one
 * the names belong to.
 */
#include "Rendering/Backdrop/Blur/ControlsBlurSurface.hpp"

#include <QOpenGLExtraFunctions>

namespace orvan {

bool ControlsBlurSurface::prepare(QOpenGLExtraFunctions& gl, std::int32_t newWidth, std::int32_t newHeight)
{
    if (newWidth == width && newHeight == height)
        return true;
    if (framebuffer == 0)
        gl.glGenFramebuffers(1, &framebuffer);
    if (texture == 0)
        gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, newWidth, newHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = framebuffer != 0 && texture != 0
        && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // An incomplete framebuffer is recorded as 0 x 0 but keeps its names, so the next call with a
    // real size passes the early return and respecifies the same objects.
    width = complete ? newWidth : 0;
    height = complete ? newHeight : 0;
    return complete;
}

void ControlsBlurSurface::release(QOpenGLExtraFunctions& gl)
{
    if (framebuffer != 0)
        gl.glDeleteFramebuffers(1, &framebuffer);
    if (texture != 0)
        gl.glDeleteTextures(1, &texture);
    *this = {};
}

} // namespace orvan
