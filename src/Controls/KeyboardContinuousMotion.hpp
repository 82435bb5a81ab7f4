#pragma once

#include "Controls/ContinuousMotionRange.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <functional>
#include <optional>

namespace orvan {

struct KeyboardContinuousMotionConfiguration {
    ContinuousMotionRange range;
    // Length of the linear first step, in seconds.
    double initialStepDuration = 0;
    double continuousStepsPerSecond = 0;
    // Commits a second while continuous; 0 or less commits on every update.
    double commitFrequency = 0;
    // Updates a second of the motion's own timer; a frequency that is not
    // finite and positive runs no timer.
    double refreshFrequency = 0;
    // Length of the settling ease-out, in seconds.
    double easeOutDuration = 0;
    // Whether begin() starts the motion's own refresh timer. Without it the
    // owner calls update(), typically once per display frame.
    bool automaticallySchedulesUpdates = true;
    // Whether end() after continuous motion settles on the next grid value
    // beyond the presented one.
    bool settlesToNextGridOnEnd = true;
    // Whether end() commits the final value at once.
    bool commitsFinalValueOnEnd = true;
};

// Moves one value through a closed range while a key is held: a timed linear
// first step to an initial target, then steady motion at a fixed rate, and
// after end() a cubic ease-out onto the final value. What is shown
// (onPresentation, every update) is kept apart from what is applied
// (onCommit, throttled to the commit frequency). Main thread only.
class KeyboardContinuousMotion final {
public:
    KeyboardContinuousMotion(const KeyboardContinuousMotionConfiguration& configuration, Scheduler& scheduler);
    KeyboardContinuousMotion(const KeyboardContinuousMotion&) = delete;
    KeyboardContinuousMotion& operator=(const KeyboardContinuousMotion&) = delete;

    std::function<void(double)> onPresentation;
    std::function<void(double)> onCommit;
    std::function<void()> onContinuousBegan;
    std::function<void()> onSettled;

    // Starts (or restarts) a motion from the current value toward the first
    // target. The direction gives sign and scale of the continuous motion;
    // the continuous step is also the spacing of the grid laid from
    // gridOrigin.
    void begin(double from, double direction, double initialTarget, double continuousStep, double gridOrigin,
        bool commitInitialTarget);
    // One refresh at the clock's time: presents, commits when continuous and
    // due, or advances the settling.
    void update();
    // Ends the hold and starts settling; gives the final value, or none when
    // idle or already settling.
    std::optional<double> end();
    // Stops at once, without any callback.
    void cancel();
    void updateStep(double step, double gridOrigin);
    // Turns the motion round from the shown value. Still in the first step
    // and with an initial target, a fresh first step runs toward it.
    void updateDirection(double direction, std::optional<double> initialTarget);
    // Corrects the first target while the first step runs.
    void resolveInitialTarget(double target);
    void beginContinuousModeImmediately();

    bool isActive() const { return active_; }
    bool isSettling() const { return isSettling_; }
    bool isInContinuousMode() const { return active_ && hasEnteredContinuousMode_ && !isSettling_; }
    bool hasEnteredContinuousMode() const { return hasEnteredContinuousMode_; }
    double presentationValue() const { return presentation_; }
    double targetValue() const { return target_; }
    double direction() const { return direction_; }
    double continuousStep() const { return continuousStep_; }
    double gridOrigin() const { return gridOrigin_; }
    double commitInterval() const { return commitInterval_; }
    const std::optional<double>& refreshInterval() const { return refreshInterval_; }
    bool hasRefreshTimer() const { return timer_.isActive(); }

private:
    void settle(double now);
    void advanceFirstStep(double now);
    void enterContinuousMode();
    void advanceContinuously(double now);
    double nextGridValue(double value) const;
    void present(double value);
    void commit(double value);

    ContinuousMotionRange range_;
    double initialStepDuration_;
    double continuousStepsPerSecond_;
    double commitInterval_;
    std::optional<double> refreshInterval_;
    double easeOutDuration_;
    Scheduler& scheduler_;
    bool automaticallySchedulesUpdates_;
    bool settlesToNextGridOnEnd_;
    bool commitsFinalValueOnEnd_;

    Timer timer_;
    bool active_ = false;
    double direction_ = 0;
    double continuousStep_ = 0;
    double gridOrigin_ = 0;
    double origin_ = 0;
    double firstTarget_ = 0;
    double target_ = 0;
    double presentation_ = 0;
    double beganAt_ = 0;
    double initialStepEndsAt_ = 0;
    double lastCommitAt_ = 0;
    double settleOrigin_ = 0;
    double settleBeganAt_ = 0;
    bool isSettling_ = false;
    bool hasEnteredContinuousMode_ = false;
};

} // namespace orvan
