/*
 * Paints a flat grey over the video at an opacity that setActive drives. Turning on fades from the
 * opacity on screen or jumps to full; turning off hides at once. Each change takes a new token,
 * which makes the completion of an earlier fade do nothing.
 */
#include "Window/Views/PrivacyShutterView.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace orvan {

PrivacyShutterView::PrivacyShutterView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , opacity_(*this, scheduler, frameClock, 0)
{
    // An 8-bit sRGB grey, as the window's surface has it.
    const int grey = static_cast<int>(std::lround(NonNumbers::clamped(AppPolicy::Privacy::shutterGray(), 0, 1) * 255));
    colour_ = QColor(grey, grey, grey);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void PrivacyShutterView::setActive(bool active, bool animated)
{
    // Taken even when hiding, or an older fade's completion could set the opacity back to 1.
    const std::uint64_t token = ++animationID_;
    if (!active) {
        opacity_.setValue(0);
        hide();
        return;
    }
    if (!isHidden() && !opacity_.isAnimating() && opacity_.presentationValue() == 1)
        return;
    // A fade interrupted at 0.4 goes on from 0.4 instead of starting over.
    opacity_.setValue(opacity_.presentationValue());
    show();
    if (!animated) {
        opacity_.setValue(1);
        return;
    }
    QPointer<PrivacyShutterView> self(this);
    opacity_.animate(1, AppPolicy::Privacy::shutterFadeDuration(), AnimationCurve::easeInEaseOut, [self, token] {
        if (self && self->animationID_ == token)
            self->opacity_.setValue(1);
    });
}

void PrivacyShutterView::paintEvent(QPaintEvent*)
{
    const double opacity = opacity_.presentationValue();
    // Keeps the video overlay mark in step with what this paint leaves on screen.
    setDrawsNothingOverVideo(*this, opacity <= 0);
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.fillRect(rect(), colour_);
}

} // namespace orvan
