#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>

namespace orvan::test {

// How many pixels of the area (within the image) are light, as text and
// buttons over a dark picture are.
inline int lightPixels(const QImage& image, const QRect& area)
{
    const QRect within = area.intersected(image.rect());
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x)
            count += image.pixelColor(x, y).lightness() > 180 ? 1 : 0;
    }
    return count;
}

} // namespace orvan::test
