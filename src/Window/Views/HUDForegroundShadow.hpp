#pragma once

#include <QColor>
#include <QPointF>

class QPainter;
class QRectF;
class QString;

namespace orvan {

// The soft black shadow under every text drawn over the video.
struct HUDShadow {
    QColor color;
    double blurRadius = 0;
    // In the view's coordinates, y down.
    QPointF offset;
};

namespace HUDForegroundShadow {

// From the policy, read at each call: black at the shadow opacity, its blur
// radius, and its offset as text over the video shows it (the document's
// height points up and is negated for text, so on screen the shadow lies
// that far below the text).
HUDShadow make();

// Draws white text with the shadow beneath it.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const HUDShadow& shadow);

} // namespace HUDForegroundShadow

} // namespace orvan
