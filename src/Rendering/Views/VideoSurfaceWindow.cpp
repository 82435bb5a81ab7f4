#include "Rendering/Views/VideoSurfaceWindow.hpp"

#include "Platform/Log.hpp"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace orvan {

VideoSurfaceWindow::VideoSurfaceWindow(const QSurfaceFormat& format)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

// Another context current on this thread stays current.
VideoSurfaceWindow::~VideoSurfaceWindow()
{
    if (context_ && QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
}

bool VideoSurfaceWindow::canPresent() const
{
    return isExposed() && !contextFailed_;
}

bool VideoSurfaceWindow::makeCurrent()
{
    if (contextFailed_)
        return false;
    if (!context_) {
        context_ = std::make_unique<QOpenGLContext>();
        // In the views' share group, so the pipeline's slot textures and
        // the views' programs can be used here.
        context_->setShareContext(QOpenGLContext::globalShareContext());
        context_->setFormat(requestedFormat());
        if (!context_->create()) {
            Log::write("the video surface has no OpenGL context; the video is drawn through the window");
            contextFailed_ = true;
            context_.reset();
            if (onFailed)
                onFailed();
            return false;
        }
    }
    return context_->makeCurrent(this);
}

void VideoSurfaceWindow::prepare(const std::function<void(int width, int height)>& draw)
{
    if (!handle())
        create();
    if (!handle() || !makeCurrent())
        return;
    const auto [width, height] = pixelSize();
    auto* functions = context_->functions();
    functions->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    functions->glViewport(0, 0, width, height);
    if (draw)
        draw(width, height);
    // Done now, not at the first present; the back buffer is never shown.
    functions->glFinish();
}

std::pair<int, int> VideoSurfaceWindow::pixelSize() const
{
    const qreal ratio = devicePixelRatio();
    const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    return { std::max(1, static_cast<int>(std::lround(width() * scale))),
        std::max(1, static_cast<int>(std::lround(height() * scale))) };
}

bool VideoSurfaceWindow::present()
{
    // A present asked for by what the draw reports (a hold released as a
    // step's frame is drawn) comes after this one's swap, never inside it:
    // a second swap would show the back buffer the first left undefined.
    if (presenting_) {
        schedulePresent();
        return false;
    }
    presentPending_ = false;
    if (!isExposed() || !makeCurrent())
        return false;
    presenting_ = true;
    const auto done = qScopeGuard([this] { presenting_ = false; });
    const auto [width, height] = pixelSize();
    auto* functions = context_->functions();
    functions->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    functions->glViewport(0, 0, width, height);
    if (!onDraw || !onDraw(width, height))
        return false;
    if (onDrawn)
        onDrawn(width, height);
    context_->swapBuffers(this);
    hasPicture_ = true;
    if (onSwapped)
        onSwapped();
    return true;
}

void VideoSurfaceWindow::schedulePresent()
{
    if (presentPending_)
        return;
    presentPending_ = true;
    requestUpdate();
}

bool VideoSurfaceWindow::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        if (presentPending_)
            present();
        return true;
    }
    return QWindow::event(event);
}

void VideoSurfaceWindow::exposeEvent(QExposeEvent*)
{
    hasPicture_ = false;
    if (isExposed() && onExposed)
        onExposed();
}

} // namespace orvan
