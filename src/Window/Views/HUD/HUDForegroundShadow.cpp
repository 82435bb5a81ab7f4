/*
 * Draws content over a blurred black copy of itself and keeps the finished image for the next
 * time. When the key, area, pixel ratio or shadow differs from the stored one, draw has
 * shadowedImage paint the content into a transparent image, blur its alpha and lay the content
 * over the result. Otherwise it reuses the image without calling paint. The paint function itself
 * cannot be compared, so the key has to change whenever what it draws changes.
 */
#include "Window/Views/HUD/HUDForegroundShadow.hpp"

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
        // The line is copied first, because the running sum still needs old values that the loop
        // below has already overwritten.
        for (int position = 0; position < length; ++position)
            line[static_cast<std::size_t>(position)] = at(position);
        const int span = 2 * radius + 1;
        int sum = 0;
        for (int position = -radius; position <= radius; ++position)
            sum += position >= 0 && position < length ? line[static_cast<std::size_t>(position)] : 0;
        // The window slides instead of being summed anew, so the work does not grow with the
        // radius. With a radius of 1, the step from position 4 to 5 drops the value at 3 and adds
        // the one at 6.
        for (int position = 0; position < length; ++position) {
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

// The content's alpha blurred into a black mask: three box passes each way
// come close to a Gaussian whose spread is half the blur radius.
QImage blurredMask(const QImage& content, int radius)
{
    QImage mask(content.size(), QImage::Format_ARGB32_Premultiplied);
    // With the same ratio the mask covers the same logical size as the content when it is drawn.
    mask.setDevicePixelRatio(content.devicePixelRatio());
    const int width = content.width();
    const int height = content.height();
    std::vector<int> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        // Reading pixels as QRgb relies on the 32-bit format that shadowedImage gives the content.
        const auto* row = reinterpret_cast<const QRgb*>(content.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(row[x]);
    }
    // A radius of 0 skips the blur, and the shadow is a sharp copy of the content's shape.
    for (int pass = 0; radius > 0 && pass < 3; ++pass) {
        boxPass(alpha, width, height, radius, true);
        boxPass(alpha, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y) {
        // Black stays 0, 0, 0 when multiplied by its alpha, so qRgba values fit the premultiplied
        // format directly.
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y * width + x)]);
    }
    return mask;
}

// The blur's reach in device pixels, and the margin the image keeps for it.
int blurPixels(const HUDShadow& shadow, double pixelRatio)
{
    // A blur radius of 4 at a pixel ratio of 2 gives 4 / 2 × 2 = 4 pixels.
    return static_cast<int>(std::lround(shadow.blurRadius / 2 * pixelRatio));
}

// The content drawn by `paint` over its blurred shadow, in an image that
// covers `area` and a margin for the blur and the offset; `imageArea` is
// where the image goes, in the painter's coordinates.
QImage shadowedImage(const QRectF& area, const HUDShadow& shadow, double pixelRatio,
    const std::function<void(QPainter&)>& paint, QRectF& imageArea)
{
    const int radius = blurPixels(shadow, pixelRatio);
    // Each of the three passes spreads the alpha by one radius, and a pixel is spare. A radius of
    // 4 at ratio 2 with an offset of (0, 1) gives 13 / 2 + 1 = 7.5 on every side.
    const double margin = (3.0 * radius + 1) / pixelRatio
        + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
    const QRect aligned = area.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    imageArea = QRectF(aligned);
    // Rounded up, so a fractional ratio loses no edge: 101 at 1.25 needs 127 pixels.
    const QSize pixels(static_cast<int>(std::ceil(aligned.width() * pixelRatio)),
        static_cast<int>(std::ceil(aligned.height() * pixelRatio)));
    QImage content(pixels, QImage::Format_ARGB32_Premultiplied);
    content.setDevicePixelRatio(pixelRatio);
    content.fill(Qt::transparent);
    {
        // This painter ends with the block, so the drawing is finished before the content is read
        // for the mask.
        QPainter painter(&content);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets paint work in the caller's coordinates, with the corner of the enlarged area at the
        // image's origin.
        painter.translate(-QPointF(aligned.topLeft()));
        paint(painter);
    }
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(pixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    if (shadow.color.alpha() > 0) {
        // Only the shadow colour's alpha is used, as opacity over the black mask; it is set back
        // to 1 so the content is drawn at full strength.
        painter.setOpacity(shadow.color.alphaF());
        painter.drawImage(shadow.offset, blurredMask(content, radius));
        painter.setOpacity(1);
    }
    painter.drawImage(QPointF(0, 0), content);
    return result;
}

} // namespace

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

} // namespace orvan::HUDForegroundShadow

namespace orvan {

void HUDShadowedDrawing::draw(QPainter& painter, const QRectF& area, const QString& key, const HUDShadow& shadow,
    const std::function<void(QPainter&)>& paint)
{
    const double pixelRatio = painter.device()->devicePixelRatioF();
    if (image_.isNull() || key != key_ || area != area_ || pixelRatio != pixelRatio_ || shadow.color != shadow_.color
        || shadow.blurRadius != shadow_.blurRadius || shadow.offset != shadow_.offset) {
        // The call also writes imageArea_, which must always belong to the stored image.
        image_ = HUDForegroundShadow::shadowedImage(area, shadow, pixelRatio, paint, imageArea_);
        key_ = key;
        area_ = area;
        pixelRatio_ = pixelRatio;
        shadow_ = shadow;
        ++renderCount_;
    }
    // The corner is enough, as the image carries its pixel ratio and Qt draws it at its logical
    // size.
    painter.drawImage(imageArea_.topLeft(), image_);
}

} // namespace orvan
