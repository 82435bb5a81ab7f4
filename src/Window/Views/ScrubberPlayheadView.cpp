/*
 * Draws the scrubber's disc and upper halo in a widget of fixed size, so that hovering changes
 * only the painted diameter. The position is split into a whole-pixel widget move and a fractional
 * offset that centre() adds back when painting. While the disc shrinks, a frame subscription asks
 * for repaints and drops itself when the animation ends.
 */
#include "Window/Views/ScrubberPlayheadView.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Shared/OpacityLevel.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace orvan {

namespace {

// The halo's blur reaches about twice its radius beyond the disc.
constexpr double haloSpread = 2 * AppPolicy::Controls::playheadHaloRadius();
// Diameters are held to this, so a bad policy value cannot ask for a huge
// widget.
constexpr double largestDiameter = 64;

double diameterOf(double value)
{
    return NonNumbers::clamped(value, 0, largestDiameter);
}

} // namespace

ScrubberPlayheadView::ScrubberPlayheadView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , frameClock_(frameClock)
    , extent_(static_cast<int>(std::ceil(NonNumbers::maximum(diameterOf(AppPolicy::Controls::playheadSize()),
                                             diameterOf(AppPolicy::Controls::playheadHoverSize()))
              * 0.5
          + 2.25)))
    , diameter_(scheduler, diameterOf(AppPolicy::Controls::playheadSize()))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(2 * extent_ + 2, 2 * extent_ + 2);
}

QPointF ScrubberPlayheadView::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0) + offset_;
}

void ScrubberPlayheadView::setCentreInParent(const QPointF& centre)
{
    const QPointF corner = centre - QPointF(width() / 2.0, height() / 2.0);
    // Rounding down keeps the offset from 0 up to 1, left of the parent's edge too. In a 20 px
    // widget a centre at x = 50.3 puts the corner at 40.3: the widget moves to 40 and the disc is
    // drawn at 10.3.
    const QPoint whole(static_cast<int>(std::floor(NonNumbers::finiteOr(corner.x(), 0))),
        static_cast<int>(std::floor(NonNumbers::finiteOr(corner.y(), 0))));
    const QPointF offset = QPointF(NonNumbers::finiteOr(corner.x(), 0), NonNumbers::finiteOr(corner.y(), 0)) - whole;
    if (whole != pos())
        move(whole);
    if (offset != offset_) {
        offset_ = offset;
        update();
    }
}

void ScrubberPlayheadView::setOpacity(double opacity)
{
    opacity = NonNumbers::clamped(opacity, 0, 1);
    const bool shows = OpacityLevel::changes(opacity_, opacity);
    // Stored even when the difference is not worth a repaint, so the next paint uses the exact
    // value.
    opacity_ = opacity;
    if (shows)
        update();
}

void ScrubberPlayheadView::setHovered(bool hovered)
{
    const double target = diameterOf(hovered ? AppPolicy::Controls::playheadHoverSize()
                                             : AppPolicy::Controls::playheadSize());
    // Read before setValue, which puts the disc at its target; the shrink below needs the size
    // that was showing.
    const double onScreen = diameter_.presentationValue();
    diameter_.setValue(target);
    // Ends the repaints of an earlier shrink, which a new hover or a new shrink replaces.
    frames_.cancel();
    if (!hovered) {
        // The shrink starts from whatever size is on screen.
        diameter_.setValue(onScreen);
        diameter_.animate(target, AppPolicy::Controls::disappearanceDuration(), AnimationCurve::easeInEaseOut);
        // An animation that is already over, or never started, needs no frames; the update at the
        // end paints its result.
        if (diameter_.isAnimating())
            frames_ = frameClock_.subscribe([this](double) {
                update();
                if (!diameter_.isAnimating())
                    frames_.cancel();
            });
    }
    update();
}

void ScrubberPlayheadView::paintEvent(QPaintEvent*)
{
    const double radius = diameter_.presentationValue() / 2;
    const bool drawsNothing = radius <= 0 || opacity_ <= 0;
    setDrawsNothingOverVideo(*this, drawsNothing);
    if (drawsNothing)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF middle = centre();
    {
        // The halo, only from 0.5 px above the centre upwards.
        painter.save();
        painter.setClipRect(QRectF(0, 0, width(), middle.y() - 0.5));
        QRadialGradient halo(middle, radius + haloSpread);
        // The share of the gradient that lies under the disc. With a radius of 6 and a spread of 4
        // it is 0.6: the halo is even up to the disc's edge and fades to nothing at 10 px.
        const double inner = radius / (radius + haloSpread);
        halo.setColorAt(0, QColor::fromRgbF(0, 0, 0, AppPolicy::Controls::playheadHaloOpacity()));
        halo.setColorAt(inner, QColor::fromRgbF(0, 0, 0, AppPolicy::Controls::playheadHaloOpacity()));
        halo.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        painter.setBrush(halo);
        painter.drawEllipse(middle, radius + haloSpread, radius + haloSpread);
        painter.restore();
    }
    // Painted after the halo and outside its clip, so the whole disc covers the halo's middle.
    painter.setBrush(Qt::white);
    painter.drawEllipse(middle, radius, radius);
}

} // namespace orvan
