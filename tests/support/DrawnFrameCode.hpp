#pragma once

#include "TestMedia.hpp"

#include <QImage>
#include <QRectF>

namespace orvan::test {

// The 12-bit frame code along the bottom of a 720p clip's picture drawn into
// `area` of the image (the whole image when none is given).
inline int drawnFrameCode(const QImage& image, QRectF area = {})
{
    if (area.isEmpty())
        area = QRectF(0, 0, image.width(), image.height());
    const double scale = area.width() / 1280.0;
    const int y = static_cast<int>(area.top() + (720 - TestMedia::codeCellSize / 2) * scale);
    int code = 0;
    for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
        const int x = static_cast<int>(area.left() + (bit * TestMedia::codeCellSize + TestMedia::codeCellSize / 2) * scale);
        if (qRed(image.pixel(x, y)) > 128)
            code |= 1 << bit;
    }
    return code;
}

// The test clips' background, 0x203040, give or take the encoder.
inline bool isClipBackground(QRgb pixel)
{
    const auto near = [](int value, int expected) { return value > expected - 12 && value < expected + 12; };
    return near(qRed(pixel), 0x20) && near(qGreen(pixel), 0x30) && near(qBlue(pixel), 0x40);
}

} // namespace orvan::test
