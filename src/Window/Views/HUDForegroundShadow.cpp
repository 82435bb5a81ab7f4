/*
 * Draws white text over a blurred black copy of itself. drawText sizes an image with room for the
 * blur, blurredMask draws the text there and blurs its alpha, and the result is painted at the
 * shadow's offset before the text goes on top. The mask is black at full strength; the shadow's
 * opacity is applied only when it is drawn. Nothing is kept between calls, so each visible shadow
 * is blurred anew.
 */
#include "Window/Views/HUDForegroundShadow.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvan::HUDForegroundShadow {

namespace {

// One box pass along rows or columns of an alpha mask.
void boxPass(std::vector<int>& alpha, int width, int height, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    std::vector<int> line(static_cast<std::size_t>(length));
    for (int index = 0; index < lines; ++index) {
        const auto at = [&](int position) -> int& {
            return alongRows ? alpha[static_cast<std::size_t>(index * width + position)]
                             : alpha[static_cast<std::size_t>(position * width + index)];
        };
        // Averages are read from this copy, since at() overwrites pixels that later windows still
        // need.
        for (int position = 0; position < length; ++position)
            line[static_cast<std::size_t>(position)] = at(position);
        const int span = 2 * radius + 1;
        int sum = 0;
        // The first window is centred on position 0; places beyond the ends count as 0, so the
        // shadow thins out at the edges.
        for (int position = -radius; position <= radius; ++position)
            sum += position >= 0 && position < length ? line[static_cast<std::size_t>(position)] : 0;
        for (int position = 0; position < length; ++position) {
            // The sum slides along, losing one value and gaining one, so the cost per pixel does
            // not grow with the radius. With radius 1, a lone 255 becomes 85, 85, 85; the division
            // rounds down.
            at(position) = sum / span;
            const int leaving = position - radius;
            const int entering = position + radius + 1;
            if (leaving >= 0)
                sum -= line[static_cast<std::size_t>(leaving)];
            if (entering < length)
                sum += line[static_cast<std::size_t>(entering)];
        }
    }
}

// The text's shape blurred: three box passes each way come close to a
// Gaussian whose spread is half the blur radius.
QImage blurredMask(const QSize& size, const QRectF& rect, int flags, const QString& text, const QFont& font, int radius)
{
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The painter is confined to this block because it must finish before the image's pixels
        // are read or the image is returned.
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(rect, flags, text);
    }
    if (radius <= 0)
        return mask;
    const int width = mask.width();
    const int height = mask.height();
    std::vector<int> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(row[x]);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, width, height, radius, true);
        boxPass(alpha, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        // Black has zero colour channels, so the pixel is valid premultiplied data whatever its
        // alpha.
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y * width + x)]);
    }
    return mask;
}

} // namespace

// Policy values are bounded here: opacity to 0…1, blur to 0…64, which keeps the box radius in
// drawText at 32 or less, and an offset that is not finite becomes 0.
HUDShadow make()
{
    const QSizeF offset = AppPolicy::Controls::foregroundShadowOffset();
    const double opacity = NonNumbers::clamped(AppPolicy::Controls::foregroundShadowOpacity(), 0, 1);
    return {
        QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)),
        NonNumbers::clamped(AppPolicy::Controls::foregroundShadowBlurRadius(), 0, 64),
        { NonNumbers::finiteOr(offset.width(), 0), NonNumbers::finiteOr(offset.height(), 0) },
    };
}

void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const HUDShadow& shadow)
{
    const int radius = static_cast<int>(std::lround(shadow.blurRadius / 2));
    // Each of the three passes spreads the shape by one radius, so this border keeps the blur from
    // being cut off: a blur of 6 gives radius 3 and margin 10. A blur under 1 rounds to radius 0
    // and a sharp shadow.
    const int margin = 3 * radius + 1;
    const QRect area = rect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (shadow.color.alpha() > 0 && area.isValid()) {
        // Only the whole-pixel corner is subtracted, so the text keeps its fractional position and
        // the shadow lines up with it.
        const QImage mask = blurredMask(area.size(), rect.translated(-area.topLeft()), flags, text, painter.font(), radius);
        painter.save();
        // Multiplied with the painter's own opacity, so the shadow fades along with the text when
        // the caller has set one.
        painter.setOpacity(painter.opacity() * shadow.color.alphaF());
        painter.drawImage(QPointF(area.topLeft()) + shadow.offset, mask);
        painter.restore();
    }
    painter.save();
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
    painter.restore();
}

} // namespace orvan::HUDForegroundShadow
