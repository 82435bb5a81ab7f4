#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Window/Animation/Fader.hpp"

#include <QWidget>

namespace orvan {

class Scheduler;

// The playhead: a white disc with a soft halo that shows only above its
// centre (above the strip's top edge, which the disc's centre sits 0.5 px
// below). It grows at once while hovered and shrinks back with an
// animation. Qt clips a widget to its parent, so this is its own
// mouse-transparent widget, placed above the strip by its owner: a square of
// 2r + 2 px with the disc at its centre.
class ScrubberPlayheadView final : public QWidget {
public:
    ScrubberPlayheadView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent = nullptr);

    void setHovered(bool hovered);
    // Puts the disc's centre at the point of the parent, to a fraction of a
    // pixel: the widget moves by whole pixels and the disc is drawn offset
    // by the rest.
    void setCentreInParent(const QPointF& centre);
    // The opacity the dot and its halo are painted with (the strip's), 0 to 1.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // The halo's reach from the centre, fixed at construction.
    int extent() const { return extent_; }
    // The diameter the disc is going to, and the one on screen now.
    double diameter() const { return diameter_.value(); }
    double presentationDiameter() const { return diameter_.presentationValue(); }
    // The disc's centre in the widget.
    QPointF centre() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayLink& frameClock_;
    int extent_;
    QPointF offset_;
    double opacity_ = 1;
    Fader diameter_;
    DisplayLinkSubscription frames_;
};

} // namespace orvan
