/*
 * Fills its whole rectangle with one translucent colour and stays hidden until it is shown from
 * outside.
 */
#include "Window/Views/FileDragOverlayView.hpp"

#include "Policy/AppPolicy.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace orvan {

namespace {

double overlayAlpha()
{
    // An alpha that is negative or not finite becomes 0 and one above 1 becomes 1, as setAlphaF
    // expects 0 to 1.
    const double alpha = AppPolicy::FileOpening::dragOverlayAlpha();
    if (!std::isfinite(alpha) || alpha < 0)
        return 0;
    return alpha > 1 ? 1 : alpha;
}

} // namespace

FileDragOverlayView::FileDragOverlayView(QWidget* parent)
    : QWidget(parent)
    , tint_(QGuiApplication::palette().color(QPalette::Highlight))
{
    tint_.setAlphaF(static_cast<float>(overlayAlpha()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt paints no background of its own here, so the widgets below show through the tint.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FileDragOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tint_);
}

} // namespace orvan
