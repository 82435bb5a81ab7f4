#pragma once

#include "TestMedia.hpp"

#include <QImage>

namespace orvan::test {

// The 12-bit frame code along the bottom of a 720p clip's picture that fills
// the image, at whatever size the image has.
inline int drawnFrameCode(const QImage& image)
{
    const double scale = image.width() / 1280.0;
    const int y = static_cast<int>((720 - TestMedia::codeCellSize / 2) * scale);
    int code = 0;
    for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
        const int x = static_cast<int>((bit * TestMedia::codeCellSize + TestMedia::codeCellSize / 2) * scale);
        if (qRed(image.pixel(x, y)) > 128)
            code |= 1 << bit;
    }
    return code;
}

} // namespace orvan::test
