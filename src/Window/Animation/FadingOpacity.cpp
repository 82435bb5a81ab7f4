/*
 * Passes each change to the fader, then compares the level on screen with the last one painted and
 * asks for a repaint on a difference. Frames do the same check while a fade runs, and the first
 * frame after its end gives up the subscription.
 */
#include "Window/Animation/FadingOpacity.hpp"

#include "Shared/OpacityLevel.hpp"

#include <QWidget>

#include <utility>

namespace orvan {

FadingOpacity::FadingOpacity(QWidget& view, Scheduler& scheduler, DisplayLink& frameClock, double value)
    : view_(view)
    , frameClock_(frameClock)
    , fader_(scheduler, value)
    , paintedLevel_(OpacityLevel::of(value))
{
}

void FadingOpacity::animate(double to, double duration, AnimationCurve curve, std::function<void()> completion)
{
    fader_.animate(to, duration, curve, std::move(completion));
    // A fade that replaces another keeps the subscription it finds, and a change made at once
    // needs none.
    if (fader_.isAnimating() && !frames_.isActive())
        frames_ = frameClock_.subscribe([this](double) { frame(); });
    repaintIfChanged();
}

void FadingOpacity::removeAnimations()
{
    fader_.removeAnimations();
    frames_.cancel();
    repaintIfChanged();
}

void FadingOpacity::setValue(double value)
{
    fader_.setValue(value);
    frames_.cancel();
    repaintIfChanged();
}

void FadingOpacity::frame()
{
    // Repaints before the subscription goes, so the end value still reaches the screen.
    repaintIfChanged();
    if (!fader_.isAnimating())
        frames_.cancel();
}

void FadingOpacity::repaintIfChanged()
{
    const int now = OpacityLevel::of(fader_.presentationValue());
    if (now == paintedLevel_)
        return;
    paintedLevel_ = now;
    view_.update();
}

} // namespace orvan
