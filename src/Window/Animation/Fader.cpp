/*
 * Keeps the target in value_ and works out the value on screen from the clock on demand, so
 * nothing has to update it as time passes. A timer ends an animation through finish, while
 * replacing or removing one goes through dropAnimation, which passes the completion to a
 * zero-delay timer. Both paths empty animation_ before the completion runs, so a completion may
 * start a new animation.
 */
#include "Window/Animation/Fader.hpp"

#include <utility>

namespace orvan {

Fader::Fader(Scheduler& scheduler, double value)
    : scheduler_(scheduler)
    , value_(value)
{
}

double Fader::presentationValue() const
{
    if (!animation_)
        return value_;
    const double elapsed = scheduler_.now() - animation_->start;
    if (elapsed >= animation_->duration)
        return value_;
    const double share = AnimationCurves::progress(animation_->curve, elapsed / animation_->duration);
    return animation_->from + (value_ - animation_->from) * share;
}

bool Fader::isAnimating() const
{
    return animation_.has_value() && scheduler_.now() - animation_->start < animation_->duration;
}

void Fader::animate(double to, double duration, AnimationCurve curve, std::function<void()> completion)
{
    // Read before the two lines below, since both change what presentationValue returns. Halfway
    // through a linear fade from 0 to 1, a new target of 0 starts from 0.5.
    const double from = presentationValue();
    dropAnimation();
    value_ = to;
    // Written as a negation because a NaN fails every comparison and so lands here too.
    if (!(duration > 0)) {
        runLater(std::move(completion));
        return;
    }
    animation_.emplace();
    animation_->from = from;
    animation_->start = scheduler_.now();
    animation_->duration = duration;
    animation_->curve = curve;
    animation_->completion = std::move(completion);
    animation_->end = scheduler_.after(duration, [this] { finish(); });
}

void Fader::removeAnimations()
{
    dropAnimation();
}

void Fader::setValue(double value)
{
    dropAnimation();
    value_ = value;
}

void Fader::finish()
{
    if (!animation_)
        return;
    auto completion = std::move(animation_->completion);
    animation_.reset();
    if (completion)
        completion();
}

void Fader::dropAnimation()
{
    if (!animation_)
        return;
    auto completion = std::move(animation_->completion);
    animation_.reset();
    runLater(std::move(completion));
}

void Fader::runLater(std::function<void()> completion)
{
    // Timers that have fired are swept on each call, so the vector does not grow with every
    // replaced animation.
    std::erase_if(laterCompletions_, [](const Timer& timer) { return !timer.isActive(); });
    if (completion)
        laterCompletions_.push_back(scheduler_.after(0, std::move(completion)));
}

} // namespace orvan
