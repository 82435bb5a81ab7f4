/*
 * Turns a duration and a frame count into rows of white bars and paints them at a variable
 * opacity. An update gathers its inputs into one value and compares it with the last; only a
 * difference leads to a rebuild, which sorts the computed marks into one layer per level and asks
 * for a repaint. Painting reads the finished layers and computes no geometry, so a change of
 * opacity alone never rebuilds them.
 */
#include "Controls/TimeScale/TimeScaleView.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Shared/OpacityLevel.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace orvan {

namespace {

double unit(double value) { return NonNumbers::clamped(value, 0, 1); }

} // namespace

TimeScaleView::TimeScaleView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TimeScaleView::update(double duration, std::optional<std::int64_t> estimatedFrameCount)
{
    // For example, 10 seconds with 250 frames give 0.04 seconds per frame. Without a usable count
    // it stays empty and the scale gets no marks for single frames.
    std::optional<double> frameDuration;
    if (duration > 0 && estimatedFrameCount && *estimatedFrameCount > 0)
        frameDuration = duration / static_cast<double>(*estimatedFrameCount);
    // A widget whose window has no native handle yet takes the primary screen's ratio, or 1 when
    // there is no screen.
    double backingScale = 1;
    if (window()->windowHandle())
        backingScale = devicePixelRatioF();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        backingScale = screen->devicePixelRatio();
    namespace Controls = AppPolicy::Controls;
    const Presentation presentation {
        .size = QSizeF(size()),
        .duration = duration,
        .frameDuration = frameDuration,
        .backingScale = backingScale,
        .majorLength = Controls::scaleMajorMarkLength(),
        .majorOpacity = Controls::scaleMajorMarkOpacity(),
        .mediumLength = Controls::scaleMediumMarkLength(),
        .mediumOpacity = Controls::scaleMediumMarkOpacity(),
        .minorLength = Controls::scaleMinorMarkLength(),
        .minorOpacity = Controls::scaleMinorMarkOpacity(),
        .densityThreshold = Controls::scaleMarksDensityThreshold(),
        .alignsToPixels = Controls::scaleMarksAlignToPixels(),
    };
    // The first call always gets past this, since an empty optional equals no presentation.
    if (presentation_ == presentation)
        return;
    presentation_ = presentation;
    rebuild(presentation);
}

void TimeScaleView::rebuild(const Presentation& presentation)
{
    ++rebuildCount_;
    const double width = presentation.size.width();
    const double height = presentation.size.height();
    // The scale is a divisor when bars are aligned, so 0 or a value that is not finite becomes 1.
    const double scale = presentation.backingScale > 0 && std::isfinite(presentation.backingScale)
        ? presentation.backingScale
        : 1;
    const auto marks = TimeScaleGeometry::marks(presentation.duration, width, presentation.densityThreshold,
        presentation.frameDuration);
    // The order must match TimeScaleMark::Level, whose numeric value picks the layer below.
    const std::array<std::pair<double, double>, 3> looks { {
        { presentation.majorLength, presentation.majorOpacity },
        { presentation.mediumLength, presentation.mediumOpacity },
        { presentation.minorLength, presentation.minorOpacity },
    } };
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        auto& layer = layers_[index];
        layer.bars.clear();
        layer.opacity = unit(looks[index].second);
        // Bars stand on the bottom edge and never reach past the top.
        const double length = NonNumbers::clamped(looks[index].first, 0, NonNumbers::maximum(height, 0));
        for (const auto& mark : marks) {
            if (static_cast<std::size_t>(mark.level) != index)
                continue;
            // The bar is centred on its time: 10 of 60 seconds at width 600 gives 99.5. Aligned,
            // that stays 99.5 at scale 2 and becomes 100 at scale 1.
            double x = width * (mark.time / presentation.duration) - TimeScaleGeometry::markWidth / 2;
            if (presentation.alignsToPixels)
                x = std::round(scale * x) / scale;
            layer.bars.emplace_back(x, height - length, TimeScaleGeometry::markWidth, length);
        }
    }
    QWidget::update();
}

void TimeScaleView::setOpacity(double opacity)
{
    opacity = unit(opacity);
    // The new opacity is stored in either case; only the repaint depends on this.
    const bool shows = OpacityLevel::changes(opacity_, opacity);
    opacity_ = opacity;
    if (shows)
        QWidget::update();
}

void TimeScaleView::paintEvent(QPaintEvent*)
{
    if (opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    for (const auto& layer : layers_) {
        // The level's opacity and the view's multiply: 0.5 and 0.4 paint at 0.2.
        const double alpha = layer.opacity * opacity_;
        if (alpha <= 0)
            continue;
        for (const auto& bar : layer.bars)
            painter.fillRect(bar, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    }
}

} // namespace orvan
