#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Window/Animation/Fader.hpp"

#include <functional>

class QWidget;

namespace orvan {

// The opacity a view paints itself with, faded on the window's frame clock.
// While a fade runs the view is asked to repaint on a frame only when the
// opacity on screen has changed by a visible step (one 8-bit level), since
// every repaint recomposes the window over the video.
class FadingOpacity final {
public:
    FadingOpacity(QWidget& view, Scheduler& scheduler, DisplayLink& frameClock, double value = 0);

    void animate(double to, double duration, AnimationCurve curve, std::function<void()> completion = {});
    void removeAnimations();
    void setValue(double value);

    // The model value (where the opacity is going) and the value on screen.
    double value() const { return fader_.value(); }
    double presentationValue() const { return fader_.presentationValue(); }
    bool isAnimating() const { return fader_.isAnimating(); }

private:
    void frame();
    void repaintIfChanged();

    QWidget& view_;
    DisplayLink& frameClock_;
    Fader fader_;
    DisplayLinkSubscription frames_;
    int paintedLevel_;
};

} // namespace orvan
