#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Window/Animation/AnimationCurve.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace orvan {

// One animated value, such as a view's opacity, on the injected scheduler's
// clock. Like a layer's property it has a model value, where it is going,
// and a presentation value, what is on screen now: a new animation starts
// from what is on screen. Every completion runs exactly once, on a later
// turn of the main loop: when its animation ends, or when it is replaced or
// removed before that. Whoever needs to know whether a completion still
// speaks for the current state keeps a token of their own. A completion does
// not run when the fader is destroyed first.
class Fader final {
public:
    explicit Fader(Scheduler& scheduler, double value = 0);

    // Moves to the value over the duration in seconds along the curve. A
    // duration that is not above 0 (a NaN included) sets the value at once.
    void animate(double to, double duration, AnimationCurve curve, std::function<void()> completion = {});
    // Stops any animation; the value on screen becomes the model value.
    void removeAnimations();
    // Sets the value at once, without an animation.
    void setValue(double value);

    double value() const { return value_; }
    double presentationValue() const;
    bool isAnimating() const;

private:
    struct Animation {
        double from = 0;
        double start = 0;
        double duration = 0;
        AnimationCurve curve = AnimationCurve::linear;
        std::function<void()> completion;
        Timer end;
    };

    void finish();
    // Ends the running animation early; its completion runs on a later turn.
    void dropAnimation();
    void runLater(std::function<void()> completion);

    Scheduler& scheduler_;
    double value_;
    std::optional<Animation> animation_;
    std::vector<Timer> laterCompletions_;
};

} // namespace orvan
