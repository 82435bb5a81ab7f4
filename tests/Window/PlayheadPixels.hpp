#pragma once

// The playhead's disc as the screen shows it: how wide it is, in device
// pixels, along the row just below its centre.
#include "Window/Views/ScrubberPlayheadView.hpp"

#include <QImage>

namespace orvan::test {

inline double discWidthInDevicePixels(ScrubberPlayheadView& playhead)
{
    const double ratio = playhead.devicePixelRatioF();
    QImage image((playhead.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    playhead.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The centre lies on a pixel edge: this row is half a pixel below it.
    const int row = static_cast<int>(std::lround(playhead.centre().y() * ratio));
    double covered = 0;
    for (int x = 0; x < image.width(); ++x)
        covered += qRed(image.pixel(x, row)) / 255.0;
    return covered;
}

} // namespace orvan::test
