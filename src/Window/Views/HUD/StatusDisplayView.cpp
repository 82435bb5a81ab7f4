/*
 * Shows one line of status text, choosing between a temporary message and a lasting default. Text
 * changes end in label_ and a repaint, and a temporary message that is present wins over the
 * default. Fades run on labelOpacity_, apart from the view-wide opacity_, and painting multiplies
 * the two. Because a fade completes later, showTemporary, expireTemporary and clearImmediately
 * each raise transitionID_, so a completion holding an older token does nothing.
 */
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Shared/VideoOverlayMarking.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace orvan {

namespace {

constexpr double labelX = 10;
// The label's top, below the view's top edge.
constexpr double labelTop = 28;
constexpr double labelHeight = 20;

} // namespace

StatusDisplayView::StatusDisplayView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , labelOpacity_(*this, scheduler, frameClock, 1)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDisplayView::setDefaultText(std::optional<QString> text)
{
    defaultText_ = std::move(text);
    if (temporaryText_)
        showInLabel(*temporaryText_);
    else
        showDefaultInLabel();
}

void StatusDisplayView::showDefaultInLabel()
{
    showInLabel(defaultText_ ? HUDFeedbackText::make(*defaultText_) : HUDText {});
}

void StatusDisplayView::showInLabel(const HUDText& text)
{
    label_ = text;
    update();
}

void StatusDisplayView::showTemporary(const QString& text, const std::optional<QString>& symbolName)
{
    // Outdates the completion of a fade-out still under way, which would otherwise drop the new
    // message.
    ++transitionID_;
    labelOpacity_.setValue(1);
    temporaryText_ = HUDFeedbackText::make(text, symbolName);
    showInLabel(*temporaryText_);
}

void StatusDisplayView::expireTemporary()
{
    // With no message up, neither token nor opacity is touched, so a default text that is fading
    // in carries on.
    if (!temporaryText_)
        return;
    const std::uint64_t token = ++transitionID_;
    const double duration = AppPolicy::Controls::disappearanceDuration();
    QPointer<StatusDisplayView> self(this);
    labelOpacity_.animate(0, duration, AnimationCurve::easeInEaseOut, [self, token, duration] {
        if (!self || self->transitionID_ != token)
            return;
        // Until now the message counted as present, so a default text set during the fade-out was
        // only stored; it appears here.
        self->temporaryText_.reset();
        self->showDefaultInLabel();
        if (self->label_.isEmpty()) {
            // With nothing to fade in, the label returns to full opacity: setDefaultText leaves
            // opacity alone, so a later text would stay invisible at 0.
            self->labelOpacity_.setValue(1);
            return;
        }
        self->labelOpacity_.setValue(0);
        self->labelOpacity_.animate(1, duration, AnimationCurve::easeInEaseOut);
    });
}

void StatusDisplayView::clearImmediately()
{
    ++transitionID_;
    labelOpacity_.setValue(1);
    temporaryText_.reset();
    defaultText_.reset();
    showDefaultInLabel();
}

std::optional<QString> StatusDisplayView::displayedText() const
{
    if (isLabelHidden())
        return std::nullopt;
    return label_.text;
}

std::optional<HUDSymbol> StatusDisplayView::displayedSymbol() const
{
    return isLabelHidden() ? std::nullopt : label_.symbol;
}

void StatusDisplayView::setOpacity(double opacity)
{
    opacity = NonNumbers::clamped(opacity, 0, 1);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

// Half the view less the gaps: a width of 800 with a spacing of 20 leaves 400 - 15 - 20 - 10 =
// 355. A narrow view makes it negative, which labelFrame turns into 0.
double StatusDisplayView::availableWidth() const
{
    return width() * 0.5 - 15 - AppPolicy::Controls::feedbackPlayButtonSpacing() - 10;
}

QRectF StatusDisplayView::labelFrame() const
{
    return { labelX, labelTop, NonNumbers::maximum(availableWidth(), 0), labelHeight };
}

bool StatusDisplayView::isLabelHidden() const
{
    // A minimum that is not a number counts as 0.
    return NonNumbers::nanAsZero(availableWidth()) < NonNumbers::nanAsZero(AppPolicy::Controls::statusMinimumWidth())
        || label_.isEmpty();
}

bool StatusDisplayView::isContentHit(const QPointF& point) const
{
    using HUDFeedbackText::hittableAlpha;
    // Uses the opacity on screen at this moment, not the value a fade is heading for.
    if (opacity_ <= hittableAlpha || labelOpacity_.presentationValue() <= hittableAlpha || isLabelHidden()
        || !QRectF(rect()).contains(point))
        return false;
    return HUDFeedbackText::drawnTextContains(label_, labelFrame(), point);
}

bool StatusDisplayView::claimsPoint(const QPoint& local) const
{
    // Tests the pixel's centre instead of its top-left corner.
    return isContentHit(QPointF(local) + QPointF(0.5, 0.5));
}

void StatusDisplayView::paintEvent(QPaintEvent*)
{
    // Two halves give 0.25. The alpha stays out of the key below, so a fade alone does not call
    // for a new image.
    const double alpha = opacity_ * labelOpacity_.presentationValue();
    const bool drawsNothing = isLabelHidden() || alpha <= 0;
    setDrawsNothingOverVideo(*this, drawsNothing);
    if (drawsNothing)
        return;
    QPainter painter(this);
    painter.setOpacity(alpha);
    const QString key = QString::number(label_.symbol ? static_cast<int>(*label_.symbol) : -1) + QLatin1Char(':')
        + label_.text;
    const HUDText shown = label_;
    const QRectF frame = labelFrame();
    drawing_.draw(painter, frame, key, HUDForegroundShadow::make(),
        [&](QPainter& inner) { HUDFeedbackText::draw(inner, frame, shown); });
}

} // namespace orvan
