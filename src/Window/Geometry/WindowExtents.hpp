#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QScreen;
class QWidget;

// Between the size rules' frames in points and a window's whole pixels and
// screen.
namespace orvan::WindowExtents {

// Four finite numbers, a width and height above 0 and no larger than the
// policy's largest window dimension.
bool isProperFrame(const QRectF& frame);

// The frame less the margin on every side (a margin that is not a number
// counts as 0); a margin that leaves no room gives an empty frame.
QRectF inset(const QRectF& frame, double margin);

// The frame in whole pixels, halves away from zero; none when a number is
// not finite or beyond what a window can be.
std::optional<QRect> pixelFrame(const QRectF& frame);

// The window's own minimum and maximum size from the rule's, in whole
// pixels: the minimum rounded down, so the window is never forced past the
// size the rule allows, and never above the maximum.
void applySizeLimits(QWidget& window, const QSizeF& minimum, const QSizeF& maximum);

// The screen a window is on: the one under its centre, else the one the
// windowing system gives it, else the primary; none without screens.
const QScreen* screenOf(const QWidget& window);

} // namespace orvan::WindowExtents
