/*
 * Turns two PNG resources into white images and paints one of them, centred and shadowed, as the
 * play or pause glyph. Each image is loaded on first use and kept for the life of the program. A
 * failed load passes through as an empty result, and draw then paints nothing.
 */
#include "Window/Views/TransportGlyph.hpp"

#include "Platform/Files/Locations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Views/HUD/HUDForegroundShadow.hpp"

#include <QImage>
#include <QPainter>

#include <optional>

namespace orvan::TransportGlyph {

namespace {

std::optional<QImage> artwork(const char* name, const char* description)
{
    const auto path = Locations::resourceDirectory() / (std::string(name) + ".png");
    auto made = whiteSilhouette(QString::fromStdString(path.string()));
    if (made)
        made->setText(QStringLiteral("Description"), QLatin1String(description));
    return made;
}

} // namespace

std::optional<QImage> whiteSilhouette(const QString& path)
{
    QImage loaded(path);
    if (loaded.isNull() || loaded.width() <= 0 || loaded.height() <= 0)
        return std::nullopt;
    QImage white(loaded.size(), QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::transparent);
    QPainter painter(&white);
    painter.drawImage(0, 0, loaded);
    // SourceIn keeps the alpha already painted and replaces the colour: a half transparent red
    // pixel becomes half transparent white, and soft edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(white.rect(), Qt::white);
    // The painter must let go of the image before it is returned.
    painter.end();
    return white;
}

const QImage* playArtwork()
{
    // A failed load is kept as well, so it is not tried again.
    static const std::optional<QImage> made = artwork("ControlPlay", "Play");
    return made ? &*made : nullptr;
}

const QImage* pauseArtwork()
{
    static const std::optional<QImage> made = artwork("ControlPause", "Pause");
    return made ? &*made : nullptr;
}

void draw(QPainter& painter, const QRectF& bounds, bool showingPause, HUDShadowedDrawing& cache)
{
    const QImage* image = showingPause ? pauseArtwork() : playArtwork();
    if (!image)
        return;
    const double height = NonNumbers::maximum(AppPolicy::Controls::transportIconHeight(), 0);
    // Keeps the artwork's proportions: at a height of 20, a 30 by 40 image is 15 wide. The image
    // height is not zero, as whiteSilhouette refuses empty images.
    const double width = height * image->width() / image->height();
    if (height <= 0 || !std::isfinite(height))
        return;
    const QRectF box(bounds.center().x() - width / 2,
        bounds.center().y() - height / 2 - NonNumbers::nanAsZero(AppPolicy::Controls::transportIconRise()), width, height);
    // The name differs between the glyphs, so that the cache can tell them apart.
    cache.draw(painter, box, QLatin1String(showingPause ? "pause" : "play"), HUDForegroundShadow::make(),
        [&](QPainter& inner) {
            inner.setRenderHint(QPainter::SmoothPixmapTransform);
            inner.drawImage(box, *image);
        });
}

} // namespace orvan::TransportGlyph
