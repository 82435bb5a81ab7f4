/*
 * Stacks a borrowed video view, its own privacy shutter and a borrowed volume indicator in one
 * black widget, and lays them out again on each resize. The borrowed two may be deleted or moved
 * to another parent in the meantime, so they are held in QPointers and checked before use.
 */
#include "Presentation/Projection/ProjectionContentView.hpp"

#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QPalette>

namespace orvan {

ProjectionContentView::ProjectionContentView(QWidget& videoView, VolumeIndicatorView& volumeIndicatorView,
    Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , videoView_(&videoView)
    , volumeIndicatorView_(&volumeIndicatorView)
    , privacyShutterView_(new PrivacyShutterView(scheduler, frameClock))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    videoView.setParent(this);
    // As a child the shutter is deleted by Qt together with this view, so the destructor leaves it
    // alone.
    privacyShutterView_->setParent(this);
    volumeIndicatorView.setParent(this);
    videoView.lower();
    privacyShutterView_->raise();
    volumeIndicatorView.raise();
    videoView.show();
}

// The hosted views outlive this one; Qt would delete them as children.
ProjectionContentView::~ProjectionContentView()
{
    for (QWidget* hosted : { static_cast<QWidget*>(volumeIndicatorView_.data()), videoView_.data() }) {
        // A view that another parent has taken over since is not touched; hiding or unparenting it
        // here would pull it out of its new place.
        if (hosted && hosted->parentWidget() == this) {
            hosted->hide();
            hosted->setParent(nullptr);
        }
    }
}

VolumeIndicatorView* ProjectionContentView::volumeIndicatorView() const { return volumeIndicatorView_; }

void ProjectionContentView::layoutNow()
{
    const QRect bounds = rect();
    if (videoView_ && videoView_->parentWidget() == this)
        videoView_->setGeometry(bounds);
    privacyShutterView_->setGeometry(bounds);
    if (volumeIndicatorView_ && volumeIndicatorView_->parentWidget() == this)
        volumeIndicatorView_->layout(QRectF(bounds));
}

void ProjectionContentView::setPrivacyShutterActive(bool active, bool animated)
{
    privacyShutterView_->setActive(active, animated);
}

void ProjectionContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutNow();
}

} // namespace orvan
