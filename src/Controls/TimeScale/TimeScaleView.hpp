#pragma once

#include "Controls/TimeScale/TimeScaleGeometry.hpp"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

// The tick marks under the control strip's timeline, in three levels, each
// a row of white bars standing on the view's bottom edge. The strip keeps
// it filling its bounds, calls update() on every layout pass and gives it
// the opacity it paints with. It never takes the mouse.
class TimeScaleView final : public QWidget {
public:
    // Everything the marks are made from; an update that would make the
    // same presentation again changes nothing.
    struct Presentation {
        QSizeF size;
        double duration = 0;
        std::optional<double> frameDuration;
        double backingScale = 1;
        double majorLength = 0;
        double majorOpacity = 0;
        double mediumLength = 0;
        double mediumOpacity = 0;
        double minorLength = 0;
        double minorOpacity = 0;
        double densityThreshold = 0;
        bool alignsToPixels = true;

        bool operator==(const Presentation&) const = default;
    };

    // The bars of one level, in the view's coordinates (y down).
    struct Layer {
        std::vector<QRectF> bars;
        // White at this alpha, 0 to 1.
        double opacity = 0;
    };

    explicit TimeScaleView(QWidget* parent = nullptr);

    // Rebuilds the marks for the view's size, the duration, the frame
    // duration (duration / count when both are above 0), the backing scale
    // and the policy's time scale values, when any of them changed.
    void update(double duration, std::optional<std::int64_t> estimatedFrameCount);
    using QWidget::update;

    // The opacity the marks are painted with, 0 to 1 (a non-number is 0).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    const std::optional<Presentation>& presentation() const { return presentation_; }
    const Layer& layer(TimeScaleMark::Level level) const { return layers_[static_cast<std::size_t>(level)]; }
    // How many times the marks were made, for the tests of the cache.
    int rebuildCount() const { return rebuildCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild(const Presentation& presentation);

    std::optional<Presentation> presentation_;
    std::array<Layer, 3> layers_;
    double opacity_ = 1;
    int rebuildCount_ = 0;
};

} // namespace orvan
