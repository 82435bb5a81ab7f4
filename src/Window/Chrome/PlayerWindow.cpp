/*
 * Stacks the root view, the title strip and the resize handles, and places them again on every
 * resize and every change of borderless. Callbacks of the strip and the handles are passed on by
 * lambdas that look up the window's own callbacks at the time of the call, so an owner can set
 * them after construction.
 */
#include "Window/Chrome/PlayerWindow.hpp"

#include <QResizeEvent>

namespace orvan {

PlayerWindow::PlayerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , rootView_(new PlayerRootView(this))
    , titleStrip_(new TitleStrip(*this, mover_))
    , resizeHandles_(*this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    rootView_->setWindowMover(&mover_);
    setFocusProxy(rootView_);
    titleStrip_->onZoomRequested = [this] {
        if (onZoomRequested)
            onZoomRequested();
    };
    resizeHandles_.onLiveResizeBegan = [this] {
        if (onLiveResizeBegan)
            onLiveResizeBegan();
    };
    resizeHandles_.onLiveResizeEnded = [this] {
        if (onLiveResizeEnded)
            onLiveResizeEnded();
    };
    layoutChrome();
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::setBorderless(bool borderless)
{
    if (borderless == borderless_)
        return;
    borderless_ = borderless;
    // Disabling the mover also ends a drag that the window is following.
    mover_.setEnabled(!borderless);
    titleStrip_->setVisible(!borderless);
    // Hiding the handles ends a live resize, so onLiveResizeEnded can run inside this call, with
    // isBorderless already true.
    resizeHandles_.setVisible(!borderless);
    layoutChrome();
}

int PlayerWindow::titleBarHeight() const
{
    return borderless_ ? 0 : TitleStrip::stripHeight;
}

void PlayerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChrome();
}

void PlayerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rootView_->setFocus(Qt::ActiveWindowFocusReason);
}

// The video fills the whole window; the strip and the handles lie above it.
void PlayerWindow::layoutChrome()
{
    rootView_->setGeometry(rect());
    titleStrip_->setGeometry(0, 0, width(), TitleStrip::stripHeight);
    // The order counts: the strip is raised over the root view, then layout raises the handles
    // over the strip, so the window can still be resized from its top edge.
    titleStrip_->raise();
    resizeHandles_.layout();
}

} // namespace orvan
