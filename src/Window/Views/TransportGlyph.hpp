#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace orvan {

class HUDShadowedDrawing;

namespace TransportGlyph {

// The play and pause artworks: white silhouettes of the "ControlPlay" and
// "ControlPause" images among the program's resources, made once; none when
// the image cannot be loaded.
// The opaque parts of the image at that path in white, whatever their
// colours; none when it cannot be loaded.
std::optional<QImage> whiteSilhouette(const QString& path);

const QImage* playArtwork();
const QImage* pauseArtwork();

// The play or pause glyph at the middle of the bounds, raised by the
// transport icon rise, with the HUD shadow; nothing without its artwork.
void draw(QPainter& painter, const QRectF& bounds, bool showingPause, HUDShadowedDrawing& cache);

} // namespace TransportGlyph

} // namespace orvan
