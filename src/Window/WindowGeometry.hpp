#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>

// The size arithmetic of the player window: pure functions of plain sizes in
// points, reading no policy, screen or window. Sizes and frames come out
// finite: where the arithmetic breaks down (a non-number, an overflow) a
// dimension comes out as 0, which makes the size invalid and keeps it off any
// window.
namespace orvan::WindowGeometry {

// Width and height both finite and above 0.
bool isValidSize(const QSizeF& size);

// The size as shown after a rotation in degrees: width and height swap for a
// quarter or three-quarter turn either way (-90, 90, 270, 450, -270), and
// stay for any other angle. An invalid size comes back unchanged.
QSizeF rotatedDisplaySize(const QSizeF& size, std::int64_t rotationDegrees);

// Both dimensions multiplied by the scale.
QSizeF scaledSize(const QSizeF& size, double scale);

// The smallest size of the aspect's shape that covers the minimum; the
// minimum itself when either has no area.
QSizeF minimumVideoSize(const QSizeF& aspect, const QSizeF& minimum);

// The size scaled to fit the maximum, grown to fill it only when upscaling is
// allowed. An invalid size gives (0, 0).
QSizeF fittedNaturalSize(const QSizeF& size, const QSizeF& maximum, bool allowsUpscaling);

// The natural size kept, grown uniformly to cover the minimum or shrunk to fit
// the maximum; when the two conflict the maximum wins. An invalid size gives
// (0, 0).
QSizeF fittedNaturalSize(const QSizeF& size, const QSizeF& minimum, const QSizeF& maximum);

// A new shape at a kept height: the width follows the aspect, then the size is
// held between the minimum and the maximum as by fittedNaturalSize.
QSizeF replacementSize(const QSizeF& aspect, double preservingHeight, const QSizeF& minimum, const QSizeF& maximum);

// The frame moved, never resized, the least distance that brings it inside
// the bounds less the margin (a non-number margin counts as 0). A frame too
// large for that stays inside the bounds instead; one larger than the bounds
// keeps its right edge on the bounds' right edge and its top edge on the
// bounds' top edge, so a title bar stays on the screen.
QRectF repositionedFrame(const QRectF& frame, const QRectF& bounds, double margin);

} // namespace orvan::WindowGeometry
