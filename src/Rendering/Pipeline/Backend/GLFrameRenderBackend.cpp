/*
 * Draws the engine's pictures into textures through a private OpenGL context and reports how each
 * attempt went. The surface and context are created together, and the context is then moved to the
 * render thread. There makeCurrent has to succeed before the methods that issue OpenGL calls,
 * because it also resolves the function table they use. A slot is given storage by allocate,
 * filled by renderPicture and guarded by the fence from fenceAndFlush. Failures come back as
 * values: a null backend, false, an empty slot size or libmpv's result code.
 */
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"

#include "Platform/Log.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_2_Compatibility>
#include <QOpenGLVersionFunctionsFactory>
#include <QThread>

#include <mpv/render_gl.h>

#include <vector>

#include <cmath>
#include <limits>

namespace orvan {

namespace {

// Shared by the surface and the context, because a context can be made current only on a surface
// with a compatible format.
QSurfaceFormat renderFormat()
{
    auto format = QSurfaceFormat::defaultFormat();
    // The engine's renderer and our drawing programs use the legacy profile.
    // No version is asked for: with one, Qt may hand out a core context.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

// The job size as GL wants it; sizes are checked renderable before they get here.
GLsizei pixels(double extent)
{
    // NaN, either infinity and negative extents all become 0. An ordinary extent is truncated, so
    // 1920.7 gives 1920.
    if (!std::isfinite(extent) || extent < 0)
        return 0;
    // Converting a double that does not fit the integer type is undefined in C++, so large values
    // are clamped before the cast.
    if (extent >= static_cast<double>(std::numeric_limits<GLsizei>::max()))
        return std::numeric_limits<GLsizei>::max();
    return static_cast<GLsizei>(extent);
}

} // namespace

std::unique_ptr<GLFrameRenderBackend> GLFrameRenderBackend::create(QThread* renderThread)
{
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(renderFormat());
    surface->create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(renderFormat());
    // Sharing is fixed when the context is created, so this has to come before create().
    context->setShareContext(QOpenGLContext::globalShareContext());
    if (!surface->isValid() || !context->create()) {
        Log::write("the render queue has no OpenGL context");
        return nullptr;
    }
    // Must follow creation and happen while the context is current nowhere. With a null
    // renderThread the context stays on the calling thread.
    if (renderThread)
        context->moveToThread(renderThread);
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<GLFrameRenderBackend>(new GLFrameRenderBackend(std::move(surface), std::move(context)));
}

GLFrameRenderBackend::GLFrameRenderBackend(std::unique_ptr<QOffscreenSurface> surface,
    std::unique_ptr<QOpenGLContext> context)
    : surface_(std::move(surface))
    , context_(std::move(context))
{
}

GLFrameRenderBackend::~GLFrameRenderBackend()
{
    // An offscreen surface belongs to the GUI thread; the last owner of a
    // pipeline may be a task on its render queue.
    if (!MainThread::isCurrent() && QCoreApplication::instance()) {
        // Shared pointers make the closure copyable, which unique pointers would not. On the main
        // thread, or with no application object, this branch is skipped and the members are
        // destroyed in place, the context first because it is declared last.
        MainThread::post([surface = std::shared_ptr<QOffscreenSurface>(std::move(surface_)),
                             context = std::shared_ptr<QOpenGLContext>(std::move(context_))]() mutable {
            // The context goes before the surface it was used with, the same order as member
            // destruction gives.
            context.reset();
            surface.reset();
        });
    }
}

// A true result guarantees both a current context and a usable gl_, which the other methods
// dereference without a check.
bool GLFrameRenderBackend::makeCurrent()
{
    if (!context_->makeCurrent(surface_.get()))
        return false;
    // Functions can be resolved only with the context current, so this waits for the first
    // success. On failure gl_ is null again and the context is released, so the next call starts
    // over.
    if (!gl_) {
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_2_Compatibility>(context_.get());
        if (!gl_ || !gl_->initializeOpenGLFunctions()) {
            gl_ = nullptr;
            context_->doneCurrent();
            return false;
        }
    }
    return true;
}

void GLFrameRenderBackend::clearCurrent()
{
    context_->doneCurrent();
}

bool GLFrameRenderBackend::takeFrameUpdate(mpv_render_context* context)
{
    // The update returns a set of flags. Only the one announcing a new frame counts here.
    return (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) != 0;
}

bool GLFrameRenderBackend::supportsFloatFrames(mpv_render_context* context)
{
    // The query carries no data, so the result code alone is the answer: 0 or more means
    // supported. The info call takes one parameter by value, hence front() without the terminator.
    return mpv_render_context_get_info(context, libMPVRenderParameters({ { floatFrameSupportQuery } }).front()) >= 0;
}

// An empty result means the query failed, which is different from a frame whose flags are 0.
std::optional<std::uint64_t> GLFrameRenderBackend::nextFrameFlags(mpv_render_context* context)
{
    mpv_render_frame_info info {};
    mpv_render_param query { MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info };
    if (mpv_render_context_get_info(context, query) < 0)
        return std::nullopt;
    return info.flags;
}

void GLFrameRenderBackend::deleteFence(FrameFence fence)
{
    gl_->glDeleteSync(fence);
}

void GLFrameRenderBackend::waitOnGPU(FrameFence fence)
{
    // Makes the GPU wait, not this thread: the call returns at once and later commands run after
    // the fence. OpenGL requires flags of 0 and this timeout value.
    gl_->glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
}

// Makes the slot fit the size and storage, and reports success only through slot.size: the
// requested size when the framebuffer is usable, an empty one otherwise.
void GLFrameRenderBackend::allocate(FrameSlot& slot, FrameRenderSize size, FrameSlotStorage storage)
{
    if (slot.framebuffer == 0)
        gl_->glGenFramebuffers(1, &slot.framebuffer);
    if (slot.texture == 0)
        gl_->glGenTextures(1, &slot.texture);
    // A matching slot keeps its texture. After a failed attempt the recorded size is empty, so the
    // same renderable size does not match and is tried again.
    if (slot.size == size && slot.storage == storage)
        return;
    slot.storage = storage;
    const GLsizei width = pixels(size.width);
    const GLsizei height = pixels(size.height);
    gl_->glBindTexture(GL_TEXTURE_2D, slot.texture);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->glGetError(); // a stale error must not fail this allocation
    // A null pointer reserves storage without uploading pixels. The storage enumerator's value is
    // itself the internal format.
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(storage), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, slot.framebuffer);
    gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot.texture, 0);

    GLint allocatedWidth = 0;
    GLint allocatedHeight = 0;
    // Reading the level's size back shows whether the texture really got the requested dimensions,
    // before the framebuffer as a whole is judged.
    gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &allocatedWidth);
    gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &allocatedHeight);
    const bool complete = allocatedWidth == width && allocatedHeight == height && gl_->glGetError() == GL_NO_ERROR
        && gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    slot.size = complete ? size : FrameRenderSize {};
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
}

// Needs a slot that allocate has accepted. The parameter list points at locals of this method, so
// they have to stay alive until the render call returns.
FrameRenderOutcome GLFrameRenderBackend::renderPicture(mpv_render_context* context, const FrameSlot& slot,
    FrameRenderSize size)
{
    const int width = pixels(size.width);
    const int height = pixels(size.height);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, slot.framebuffer);
    gl_->glViewport(0, 0, width, height);

    // The last field is the internal format, where 0 tells libmpv that it is unknown.
    mpv_opengl_fbo target { static_cast<int>(slot.framebuffer), width, height, 0 };
    // Upright, as OpenGL's own framebuffers hold a picture: a picture of
    // the view's size goes to the view as a plain copy.
    int flip = 1;
    float peakNits = 0;
    std::vector<MPVRenderParameter> parameters {
        { MPV_RENDER_PARAM_OPENGL_FBO, &target },
        { MPV_RENDER_PARAM_FLIP_Y, &flip },
    };
    // Only float slots ask for the peak. For other storage peakNits stays 0 in the outcome.
    if (slot.storage == FrameSlotStorage::rgba16f)
        parameters.push_back({ peakLuminanceParameter, &peakNits });
    auto list = libMPVRenderParameters(parameters);
    const int result = mpv_render_context_render(context, list.data());
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return { result, peakNits };
}

// Consumes the engine's frame without a target framebuffer, as nothing is drawn. Blocking is
// turned off so that the call does not sleep until the frame's display time.
bool GLFrameRenderBackend::takeFrameWithoutRendering(mpv_render_context* context)
{
    int skip = 1;
    int block = 0;
    auto list = libMPVRenderParameters({
        { MPV_RENDER_PARAM_SKIP_RENDERING, &skip },
        { MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block },
    });
    return mpv_render_context_render(context, list.data()) >= 0;
}

FrameFence GLFrameRenderBackend::fenceAndFlush()
{
    auto fence = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The fence has to reach the GPU: another context waiting on one that was never flushed could
    // wait forever.
    gl_->glFlush();
    return fence;
}

void GLFrameRenderBackend::finish()
{
    gl_->glFinish();
}

// Zeroed names make a second call harmless and let allocate generate new ones. The slot's size is
// left as it was, so the caller must clear it, as releaseFrames does; otherwise allocate would see
// a match and give the new names no storage.
void GLFrameRenderBackend::deleteSlotObjects(FrameSlot& slot)
{
    if (slot.framebuffer != 0)
        gl_->glDeleteFramebuffers(1, &slot.framebuffer);
    if (slot.texture != 0)
        gl_->glDeleteTextures(1, &slot.texture);
    slot.framebuffer = 0;
    slot.texture = 0;
}

} // namespace orvan
