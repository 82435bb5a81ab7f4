// The main view's native surface: where the video is drawn while nothing
// of the window is shown over the view, and the moves between it and the
// widget's own framebuffer.
#include "Rendering/Views/MPVRenderView.hpp"

#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"
#include "Rendering/Views/VideoSurfaceWindow.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace orvan {

void MPVRenderView::createSurface()
{
    // A way back to drawing through the window alone.
    if (qEnvironmentVariable("ORVAN_VIDEO_SURFACE") == QLatin1String("0"))
        return;
    surface_ = new VideoSurfaceWindow(format());
    // The container owns the surface.
    surfaceContainer_ = QWidget::createWindowContainer(surface_, this);
    surfaceContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    surfaceContainer_->setFocusPolicy(Qt::NoFocus);
    surfaceContainer_->hide();
    // An update the surface had asked for before the picture went back to
    // the widget draws nothing there: the widget draws it now.
    surface_->onDraw = [this](int, int) { return presentsOnSurface_ && drawPaint(); };
    surface_->onDrawn = [this](int width, int height) {
        if (onSurfaceFrameDrawn)
            onSurfaceFrameDrawn(width, height);
    };
    surface_->onSwapped = [this] {
        if (onSurfaceFrameSwapped)
            onSurfaceFrameSwapped();
    };
    // Shown or uncovered: its back buffer holds nothing yet.
    surface_->onExposed = [this] {
        if (!presentsOnSurface_)
            return;
        fullDrawPending_ = true;
        surface_->present();
    };
    // No context for it: the picture goes back to the widget.
    surface_->onFailed = [this] { schedulePresentationPathUpdate(); };
    QCoreApplication::instance()->installEventFilter(this);
}

// Once the view is on screen: a first picture moved to the surface then
// shows without a wait (see VideoSurfaceWindow::prepare), drawn as a slot's
// texture is, copied at the surface's size or drawn by the program.
void MPVRenderView::prepareSurface()
{
    if (!surface_ || !surfaceAllowed_ || surfacePrepared_ || presentsOnSurface_)
        return;
    // The controls' backdrop would make its blur's framebuffers in the
    // surface's context, where the widget could not use them: left
    // unprepared, its first present warms it instead (the surface never
    // draws the backdrop).
    if (ControlsBackdropAlpha::isVisible(controlsBackdropAlpha_))
        return;
    surfacePrepared_ = true;
    surface_->prepare([this](int width, int height) {
        auto* functions = QOpenGLContext::currentContext()->functions();
        GLuint texture = 0;
        functions->glGenTextures(1, &texture);
        functions->glBindTexture(GL_TEXTURE_2D, texture);
        functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        functions->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        textureDrawing_.drawPublishedTexture(texture, { double(width), double(height) }, 0);
        textureDrawing_.drawPublishedTexture(texture, { width / 2.0, height / 2.0 }, 0);
        functions->glBindTexture(GL_TEXTURE_2D, 0);
        functions->glDeleteTextures(1, &texture);
    });
}

void MPVRenderView::releaseSurface()
{
    if (!surface_)
        return;
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    surface_->onDraw = nullptr;
    surface_->onFailed = nullptr;
    surface_->onDrawn = nullptr;
    surface_->onSwapped = nullptr;
    surface_->onExposed = nullptr;
    presentsOnSurface_ = false;
}

namespace {

// Whether the widget or one of its children shows something over the area
// (in the coordinates of the window `top`).
bool showsOver(const QWidget& widget, const QRect& area, const QWidget& top)
{
    if (widget.isWindow() || !widget.isVisible())
        return false;
    const QRect bounds(widget.mapTo(&top, QPoint(0, 0)), widget.size());
    if (!bounds.intersects(area))
        return false;
    if (!drawsNothingOverVideo(widget))
        return true;
    for (const auto* child : widget.children()) {
        if (const auto* childWidget = qobject_cast<const QWidget*>(child);
            childWidget && showsOver(*childWidget, area, top))
            return true;
    }
    return false;
}

} // namespace

bool MPVRenderView::isOverlaid() const
{
    const QWidget& top = *window();
    const QRect area(mapTo(&top, QPoint(0, 0)), size());
    for (const QWidget* below = this; below != &top; below = below->parentWidget()) {
        const QWidget* parent = below->parentWidget();
        if (!parent)
            break;
        // Children are stacked in their order, the last on top.
        const auto& siblings = parent->children();
        for (auto at = siblings.indexOf(const_cast<QWidget*>(below)) + 1; at < siblings.size(); ++at) {
            if (const auto* widget = qobject_cast<const QWidget*>(siblings[at]); widget && showsOver(*widget, area, top))
                return true;
        }
    }
    return false;
}

void MPVRenderView::setSurfaceAllowed(bool allowed)
{
    surfaceAllowed_ = allowed;
    updatePresentationPath();
}

bool MPVRenderView::isPresentationSettled() const
{
    return !presentationPathUpdatePending_ && (!presentsOnSurface_ || surface_->hasPicture());
}

bool MPVRenderView::wantsSurface() const
{
    return surface_ && surfaceAllowed_ && !surface_->hasFailed() && isVisible() && !isOverlaid()
        && !ControlsBackdropAlpha::isVisible(controlsBackdropAlpha_) && !extendedContextCurrent_;
}

void MPVRenderView::updatePresentationPath()
{
    presentationPathUpdatePending_ = false;
    if (!surface_)
        return;
    if (surfaceContainer_->geometry() != rect())
        surfaceContainer_->setGeometry(rect());
    const bool wanted = wantsSurface();
    if (wanted == presentsOnSurface_)
        return;
    presentsOnSurface_ = wanted;
    fullDrawPending_ = true;
    if (wanted) {
        surfaceContainer_->show();
        surfaceContainer_->raise();
        // Its exposure presents it too.
        surface_->schedulePresent();
        return;
    }
    // The widget's framebuffer holds an older picture: it is drawn and
    // composed into the window before the surface stops covering it.
    repaint();
    surfaceContainer_->hide();
}

// The surface keeps the view's geometry at once, not at the next turn of
// the loop: a live resize draws at every step.
void MPVRenderView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    if (surfaceContainer_)
        surfaceContainer_->setGeometry(rect());
}

void MPVRenderView::schedulePresentationPathUpdate()
{
    if (!surface_ || presentationPathUpdatePending_)
        return;
    presentationPathUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { updatePresentationPath(); }, Qt::QueuedConnection);
}

bool MPVRenderView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::DynamicPropertyChange:
        if (watched != surfaceContainer_ && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window())
            schedulePresentationPathUpdate();
        break;
    default:
        break;
    }
    return QOpenGLWidget::eventFilter(watched, event);
}

void MPVRenderView::paintNow()
{
    if (presentsOnSurface_)
        surface_->present();
    else
        repaint();
}

void MPVRenderView::schedulePaint()
{
    if (presentsOnSurface_)
        surface_->schedulePresent();
    else
        update();
}

} // namespace orvan
