/*
 * Creates, waits on and deletes GL sync objects in whichever context is current, so every call
 * here needs a current context.
 */
#include "Rendering/Frames/Slots/FrameDrawFences.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace orvan {

namespace {

QOpenGLExtraFunctions& gl() { return *QOpenGLContext::currentContext()->extraFunctions(); }

} // namespace

void GLFrameDrawFences::waitOnGPU(FrameFence fence)
{
    gl().glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
}

std::optional<FrameFence> GLFrameDrawFences::fenceAndFlush()
{
    auto& functions = gl();
    const auto fence = functions.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // A fence still queued in this context might never signal for a waiter in another one.
    functions.glFlush();
    if (!fence)
        return std::nullopt;
    return fence;
}

void GLFrameDrawFences::deleteFence(FrameFence fence)
{
    gl().glDeleteSync(fence);
}

} // namespace orvan
