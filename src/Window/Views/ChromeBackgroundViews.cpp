/*
 * Paints the dark layers behind the window chrome and fades them. Both painting views clamp the
 * opacity they are given to 0 to 1 and schedule a repaint when it changes; the painter then
 * applies it. A paint pass first reports through setDrawsNothingOverVideo whether it will leave
 * its area empty, and stops there if so. The title strip's view paints nothing itself and hands
 * its opacity and size on to its two children.
 */
#include "Window/Views/ChromeBackgroundViews.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QLinearGradient>
#include <QPainter>

namespace orvan {

namespace {

// Presses fall through to what lies beneath, and Qt fills in no background, so pixels left
// unpainted keep what was drawn behind them.
void makeBackdrop(QWidget& view)
{
    view.setAttribute(Qt::WA_TransparentForMouseEvents);
    view.setAttribute(Qt::WA_NoSystemBackground);
}

double unit(double value) { return NonNumbers::clamped(value, 0, 1); }

// Repaints only when the change shows.
void changeOpacity(QWidget& view, double& current, double opacity)
{
    // Compared after clamping, so a step from 1 to 1.3 is no change and costs no repaint.
    const double next = unit(opacity);
    if (next == current)
        return;
    current = next;
    view.update();
}

} // namespace

ChromeBackgroundBlurView::ChromeBackgroundBlurView(QWidget* parent)
    : QWidget(parent)
    , showsSystemBlur_(AppPolicy::Controls::usesSystemBackgroundBlur())
{
    makeBackdrop(*this);
}

void ChromeBackgroundBlurView::setOpacity(double opacity)
{
    changeOpacity(*this, opacity_, opacity);
}

void ChromeBackgroundBlurView::paintEvent(QPaintEvent*)
{
    const bool drawsNothing = !showsSystemBlur_ || opacity_ <= 0;
    // Set before the early return, because the opacity may have crossed zero since the last paint.
    setDrawsNothingOverVideo(*this, drawsNothing);
    if (drawsNothing)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // The two alphas multiply: at opacity 0.5 the black covers a quarter.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.5f));
}

ChromeBackgroundGradientView::ChromeBackgroundGradientView(double topAlpha, double bottomAlpha, QWidget* parent)
    : QWidget(parent)
    , topAlpha_(unit(topAlpha))
    , bottomAlpha_(unit(bottomAlpha))
{
    makeBackdrop(*this);
}

void ChromeBackgroundGradientView::setOpacity(double opacity)
{
    changeOpacity(*this, opacity_, opacity);
}

void ChromeBackgroundGradientView::paintEvent(QPaintEvent*)
{
    const bool drawsNothing = opacity_ <= 0 || (topAlpha_ <= 0 && bottomAlpha_ <= 0);
    setDrawsNothingOverVideo(*this, drawsNothing);
    if (drawsNothing)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // Rebuilt from the current height in each paint, so the bottom alpha stays at the bottom edge
    // after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, static_cast<float>(topAlpha_)));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, static_cast<float>(bottomAlpha_)));
    painter.fillRect(rect(), gradient);
}

// The blur is made first, so the gradient stacks above it. Both are children, deleted with this
// view.
TitlebarBackgroundView::TitlebarBackgroundView(QWidget* parent)
    : QWidget(parent)
    , blurView_(new ChromeBackgroundBlurView(this))
    , gradientView_(new ChromeBackgroundGradientView(AppPolicy::Controls::backgroundTopAlpha(),
          AppPolicy::Controls::backgroundBottomAlpha(), this))
{
    makeBackdrop(*this);
}

void TitlebarBackgroundView::setOpacity(double opacity)
{
    blurView_->setOpacity(opacity);
    gradientView_->setOpacity(opacity);
}

void TitlebarBackgroundView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    blurView_->setGeometry(rect());
    gradientView_->setGeometry(rect());
}

} // namespace orvan
