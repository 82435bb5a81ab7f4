#include "Presentation/Projection/ProjectionWindow.hpp"

#include "Presentation/Projection/ProjectionContentView.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QApplication>
#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

namespace orvan {

namespace {

bool isSwallowedInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

QScreen* qScreenNamed(const std::string& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name().toStdString() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

ProjectionWindow::ProjectionWindow(QWidget& videoView, VolumeIndicatorView& volumeIndicatorView, Scheduler& scheduler)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , content_(new ProjectionContentView(videoView, volumeIndicatorView, scheduler, frameClock_, this))
{
    setWindowTitle(QStringLiteral("Orvan Projection"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The program ends with its player window, whatever the projection shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(true);
    filterInputOf(*this);
}

// The content's shutter runs on this window's frame clock, which goes
// before the widget's children would.
ProjectionWindow::~ProjectionWindow() { delete content_; }

// Mouse buttons go to the widget under the pointer, so every widget in the
// window is watched, also those added later.
void ProjectionWindow::filterInputOf(QObject& object)
{
    object.installEventFilter(this);
    for (QObject* child : object.children()) {
        if (child->isWidgetType())
            filterInputOf(*child);
    }
}

bool ProjectionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            filterInputOf(*child);
        return false;
    }
    if (isSwallowedInput(event->type())) {
        event->accept();
        return true;
    }
    // A drag is a move with a button held: the button's press was dropped,
    // and the move with it.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectionWindow::project(const DisplayDescription& screen)
{
    targetDisplayID_ = screen.id;
    auto* renderView = dynamic_cast<MPVRenderView*>(content_->videoView());
    if (renderView)
        renderView->updateDisplayColorProfile(screen);
    if (QScreen* onScreen = qScreenNamed(screen.name))
        setScreen(onScreen);
    const auto& frame = screen.geometry;
    setGeometry(frame.x, frame.y, frame.width, frame.height);
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        keyWindow_ = active;
    show();
    raise();
    content_->setGeometry(rect());
    content_->layoutNow();
    // The drawable is bound to the window and its new size before the
    // first draw.
    if (renderView) {
        renderView->synchronizeDrawableGeometry();
        renderView->redraw();
    } else if (QWidget* video = content_->videoView()) {
        MPVRenderView::redraw(*video);
    }
}

// A platform that activates every window it shows gets the keyboard handed
// back to the window that had it.
void ProjectionWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && keyWindow_ && keyWindow_->isVisible())
        keyWindow_->activateWindow();
}

void ProjectionWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
}

void ProjectionWindow::stopProjecting()
{
    targetDisplayID_.reset();
    hide();
}

std::optional<DisplayDescription> ProjectionWindow::projectionTargetScreen() const
{
    if (!targetDisplayID_)
        return std::nullopt;
    return Displays::shared().display(*targetDisplayID_);
}

std::optional<std::string> ProjectionWindow::displayColorProfileName() const
{
    if (const auto* renderView = dynamic_cast<const MPVRenderView*>(content_->videoView()))
        return renderView->displayColorProfileName();
    return std::nullopt;
}

} // namespace orvan
