/*
 * Paints the strip in three child widgets that take its opacity, frames and label texts from the
 * ControlsView at each paint. A change in the strip therefore shows only once the widget concerned
 * is repainted. Glyph and labels draw through their own HUDShadowedDrawing members, while the
 * timeline fills two plain gradients. At an opacity of 0 or less a paint ends before a painter is
 * made.
 */
#include "Window/Views/Controls/ControlsViewParts.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/TransportGlyph.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace orvan {

namespace {

void makeLayer(QWidget& view)
{
    view.setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then leaves the background unfilled, so the layers stacked behind stay visible.
    view.setAttribute(Qt::WA_NoSystemBackground);
}

// White from alpha 0 at the left edge of the rectangle to `alpha` at its right.
void fillBrightening(QPainter& painter, const QRectF& rectangle, double alpha)
{
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
    if (!(rectangle.width() > 0) || !(rectangle.height() > 0) || !(alpha > 0))
        return;
    // Both ends have y 0, so the colour changes only from left to right. With alpha 0.4 over x 0
    // to 200, the white at x 100 has alpha 0.2.
    QLinearGradient gradient(rectangle.left(), 0, rectangle.right(), 0);
    gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0));
    gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    painter.fillRect(rectangle, gradient);
}

} // namespace

ControlsArtworkView::ControlsArtworkView(ControlsView& controls)
    : QWidget(&controls)
    , controls_(controls)
{
    makeLayer(*this);
}

void ControlsArtworkView::paintEvent(QPaintEvent*)
{
    const double opacity = controls_.onScreenOpacity();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    TransportGlyph::draw(painter, QRectF(rect()), controls_.isPlayPauseButtonShowingPause(), drawing_);
}

ControlsTimelineView::ControlsTimelineView(ControlsView& controls)
    : QWidget(&controls)
    , controls_(controls)
    , highlightAlpha_(NonNumbers::clamped(AppPolicy::Controls::playedHighlightAlpha(), 0, 1))
    , lineAlpha_(NonNumbers::clamped(AppPolicy::Controls::progressLineAlpha(), 0, 1))
{
    makeLayer(*this);
}

void ControlsTimelineView::paintEvent(QPaintEvent*)
{
    const double opacity = controls_.onScreenOpacity();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    fillBrightening(painter, controls_.drawnHighlightFrame(), highlightAlpha_);
    fillBrightening(painter, controls_.drawnProgressLineFrame(), lineAlpha_);
}

ControlsLabelsView::ControlsLabelsView(ControlsView& controls)
    : QWidget(&controls)
    , controls_(controls)
{
    makeLayer(*this);
}

void ControlsLabelsView::labelChanged(const QRectF& frame)
{
    const HUDShadow shadow = HUDForegroundShadow::make();
    // With a blur radius of 3 and an offset of (0, 1) the margin is 2 * 3 + 2 + 1 = 9 points on
    // every side. The aligned rectangle then rounds outwards, so fractional edges are covered too.
    const double margin = 2 * shadow.blurRadius + 2 + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
    update(frame.adjusted(-margin, -margin, margin, margin).toAlignedRect());
}

void ControlsLabelsView::paintEvent(QPaintEvent*)
{
    const double opacity = controls_.onScreenOpacity();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    const HUDShadow shadow = HUDForegroundShadow::make();
    const std::array<const ControlsTextLabel*, 3> labels { &controls_.elapsedLabel(), &controls_.precisionLabel(),
        &controls_.remainingLabel() };
    // The precision label fades on its own.
    const std::array<double, 3> alphas { 1, controls_.precisionOpacity(), 1 };
    for (std::size_t index = 0; index < labels.size(); ++index) {
        const ControlsTextLabel& label = *labels[index];
        if (label.isHidden || label.text.isEmpty() || label.frame.isEmpty() || !(alphas[index] > 0))
            continue;
        // setOpacity replaces the earlier value instead of multiplying it, so the strip's opacity
        // has to be included again for each label.
        painter.setOpacity(opacity * alphas[index]);
        // Text "0:42" without a symbol gives the key "-1:0:42"; the same text with a symbol gets a
        // different key.
        const QString key = QString::number(label.text.symbol ? static_cast<int>(*label.text.symbol) : -1)
            + QLatin1Char(':') + label.text.text;
        drawings_[index].draw(painter, label.frame, key, shadow,
            [&](QPainter& inner) { HUDFeedbackText::draw(inner, label.frame, label.text); });
    }
}

} // namespace orvan
