#pragma once

#include <QSizeF>

#include <cstdint>

// The size arithmetic of the player window: pure functions of plain sizes in
// points, reading no policy, screen or window.
namespace orvan::WindowGeometry {

// Width and height both finite and above 0.
bool isValidSize(const QSizeF& size);

// The size as shown after a rotation in degrees: width and height swap for a
// quarter or three-quarter turn either way (-90, 90, 270, 450, -270), and
// stay for any other angle. An invalid size comes back unchanged.
QSizeF rotatedDisplaySize(const QSizeF& size, std::int64_t rotationDegrees);

} // namespace orvan::WindowGeometry
