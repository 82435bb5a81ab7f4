#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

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

} // namespace HUDForegroundShadow

// A heads-up drawing (text, a glyph, a gauge) with the shadow beneath it,
// kept as one image: a repaint that draws the same thing again (the same
// key, area, pixel ratio and shadow) blurs nothing.
class HUDShadowedDrawing final {
public:
    // `paint` draws in the painter it is given, in the coordinates of
    // `area`; it runs only when the image must be made again.
    void draw(QPainter& painter, const QRectF& area, const QString& key, const HUDShadow& shadow,
        const std::function<void(QPainter&)>& paint);
    // How many times the image was made, for the tests of the cache.
    int renderCount() const { return renderCount_; }

private:
    QImage image_;
    QRectF imageArea_;
    QString key_;
    QRectF area_;
    double pixelRatio_ = 0;
    HUDShadow shadow_;
    int renderCount_ = 0;
};

} // namespace orvan
