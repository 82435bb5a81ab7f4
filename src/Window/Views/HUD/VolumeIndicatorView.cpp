/*
 * Draws a rounded gauge and a percentage label in a frame that may lie between whole pixels. The
 * layout stores a resting frame, and followOffset moves the drawn frame sideways from it by the
 * offset's current value. While a slide runs, a frame clock subscription calls followOffset on
 * each tick. Painting and hit testing share labelBox and correct for the gap between frame_ and
 * the widget's whole-pixel geometry.
 */
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include "Shared/NonNumbers.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvan {

namespace {

constexpr double gaugeWidth = 5;
constexpr double gaugeRadius = 2.5;
// The label's right edge, left of the frame's right edge.
constexpr double labelInset = 14;
constexpr double labelLineHeight = 16;

QFont labelFont(bool struck)
{
    QFont font = HUDFeedbackText::font();
    font.setStrikeOut(struck);
    return font;
}

} // namespace

VolumeIndicatorView::VolumeIndicatorView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , frameClock_(frameClock)
    , opacity_(*this, scheduler, frameClock, 1)
    , offset_(scheduler, 0)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void VolumeIndicatorView::setVolume(double volume)
{
    presentation_.volume = volume;
    update();
}

void VolumeIndicatorView::setMuted(bool muted)
{
    presentation_.isMuted = muted;
    update();
}

// The widget takes the smallest whole-pixel rectangle that holds the frame. Setting a frame here
// leaves restingFrame_ as it was, so the next followOffset moves the indicator back to the resting
// frame plus offset.
void VolumeIndicatorView::setFrame(const QRectF& frame)
{
    frame_ = frame;
    setGeometry(frame.toAlignedRect());
    update();
}

QRectF VolumeIndicatorView::restingFrame() const
{
    if (!parentWidget())
        return frame_;
    return VolumeIndicatorGeometry::frame(parentWidget()->size());
}

void VolumeIndicatorView::layout(const QRectF& container)
{
    removeAnimations();
    // Must come before the opacity is reset: a value of 0 is the only sign that the indicator had
    // faded out, and at 1 it would reappear.
    if (opacity_.value() == 0)
        hide();
    opacity_.setValue(1);
    offset_.setValue(0);
    restingFrame_ = VolumeIndicatorGeometry::frame(container.size()).translated(container.topLeft());
    setFrame(restingFrame_);
}

void VolumeIndicatorView::removeAnimations()
{
    opacity_.removeAnimations();
    offset_.removeAnimations();
    // The clock no longer drives the frame after this, so followOffset brings it in line with the
    // offset once more.
    offsetFrames_.cancel();
    followOffset();
}

void VolumeIndicatorView::setOffset(double offset)
{
    offset_.setValue(offset);
    offsetFrames_.cancel();
    followOffset();
}

void VolumeIndicatorView::animateOffset(double to, double duration, AnimationCurve curve, std::function<void()> completion)
{
    offset_.animate(to, duration, curve, std::move(completion));
    // A slide begun during another reuses the running subscription, and one already over after the
    // call above needs none.
    if (offset_.isAnimating() && !offsetFrames_.isActive())
        offsetFrames_ = frameClock_.subscribe([this](double) {
            followOffset();
            // The frame is updated before this check, so the last tick still places it at the
            // final offset.
            if (!offset_.isAnimating())
                offsetFrames_.cancel();
        });
    followOffset();
}

void VolumeIndicatorView::followOffset()
{
    // Before the first layout there is no stored frame, so the resting place is worked out from
    // the parent.
    const QRectF resting = restingFrame_.isNull() ? restingFrame() : restingFrame_;
    const QRectF moved = resting.translated(NonNumbers::nanAsZero(offset_.presentationValue()), 0);
    if (moved != frame_)
        setFrame(moved);
}

QRectF VolumeIndicatorView::labelBox(double textWidth) const
{
    const double width = frame_.width();
    const double height = frame_.height();
    // Turns a distance from the bottom into one from the top: labelY is 0 at volume 0, giving
    // height - 18, and height - 18 at volume 100, giving 0.
    const double top = height - VolumeIndicatorPresentation::labelHeight - presentation_.labelY(height);
    return { std::max(width - labelInset - textWidth, 0.0), top, textWidth, VolumeIndicatorPresentation::labelHeight };
}

bool VolumeIndicatorView::isContentHit(const QPointF& point) const
{
    const double width = frame_.width();
    const double height = frame_.height();
    if (!QRectF(0, 0, width, height).contains(point))
        return false;
    if (QRectF(width - gaugeWidth, 0, gaugeWidth, height).contains(point))
        return true;
    // The label's claim is only as wide as its text, so the empty space to its left stays
    // unclaimed.
    const double textWidth = QFontMetricsF(labelFont(false)).horizontalAdvance(presentation_.labelText());
    return labelBox(textWidth).contains(point);
}

bool VolumeIndicatorView::claimsPoint(const QPoint& local) const
{
    if (isHidden())
        return false;
    // From the widget's whole-pixel geometry to the drawing's own frame.
    const QPointF shift = QPointF(geometry().topLeft()) - frame_.topLeft();
    // The reverse of the shift in paintEvent: with the frame at x 10.4 and the widget at 10, the
    // first pixel's centre 0.5 becomes 0.1 in the drawing.
    return isContentHit(QPointF(local) + QPointF(0.5, 0.5) + shift);
}

void VolumeIndicatorView::paintEvent(QPaintEvent*)
{
    const double alpha = opacity_.presentationValue();
    const bool drawsNothing = alpha <= 0 || frame_.width() <= 0 || frame_.height() <= 0;
    setDrawsNothingOverVideo(*this, drawsNothing);
    if (drawsNothing)
        return;
    QPainter painter(this);
    painter.setOpacity(alpha);
    painter.translate(frame_.topLeft() - QPointF(geometry().topLeft()));
    const double width = frame_.width();
    const double height = frame_.height();
    const VolumeIndicatorPresentation shown = presentation_;
    // The fraction is needed beside the label: 12.5 and 13 both read 13% but fill the gauge to
    // different heights. The mute state changes both level and strike-out.
    const QString key = QStringLiteral("%1 %2 %3").arg(shown.labelText()).arg(shown.fraction()).arg(shown.isMuted);
    drawing_.draw(painter, QRectF(0, 0, width, height), key, HUDForegroundShadow::make(), [&](QPainter& inner) {
        inner.setPen(Qt::NoPen);
        inner.setBrush(QColor::fromRgbF(1, 1, 1, 0.2f));
        inner.drawRoundedRect(QRectF(width - gaugeWidth, 0, gaugeWidth, height), gaugeRadius, gaugeRadius);
        const double level = shown.levelHeight(height);
        if (level > 0) {
            inner.setBrush(Qt::white);
            inner.drawRoundedRect(
                QRectF(width - gaugeWidth, height - level, gaugeWidth, level), gaugeRadius, gaugeRadius);
        }
        // This box takes the full width left of the inset, so its right edge is fixed at width -
        // 14 and the text is set back from there by its own width.
        const QRectF box = labelBox(std::max(width - labelInset, 0.0));
        const QFont font = labelFont(shown.isMuted);
        const QFontMetricsF metrics(font);
        inner.setFont(font);
        inner.setPen(Qt::white);
        // One line of 16 px at the box's top, the text centred in it.
        const double baseline = box.top() + (labelLineHeight - metrics.height()) / 2 + metrics.ascent();
        const QString text = shown.labelText();
        inner.drawText(QPointF(box.right() - metrics.horizontalAdvance(text), baseline), text);
    });
}

} // namespace orvan
