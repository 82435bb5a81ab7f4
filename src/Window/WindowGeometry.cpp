#include "Window/WindowGeometry.hpp"

#include <cmath>

namespace orvan::WindowGeometry {

bool isValidSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

QSizeF rotatedDisplaySize(const QSizeF& size, std::int64_t rotationDegrees)
{
    if (!isValidSize(size)) {
        return size;
    }
    // The remainder keeps the sign of the angle: a turn backwards is brought
    // into the forward range before it is judged.
    auto turn = rotationDegrees % 360;
    if (turn < 0) {
        turn += 360;
    }
    return turn == 90 || turn == 270 ? size.transposed() : size;
}

} // namespace orvan::WindowGeometry
