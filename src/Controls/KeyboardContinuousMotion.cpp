#include "Controls/KeyboardContinuousMotion.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"

#include <cassert>
#include <cmath>

namespace orvan {

namespace {

// A duration that is not positive (NaN included) counts as none: the phase it
// times is skipped rather than run backwards.
double duration(double seconds)
{
    return seconds > 0 ? seconds : 0;
}

// 0 means "commit on every update". An infinite frequency gives 0 as well.
double commitIntervalOf(double frequency)
{
    return frequency > 0 ? 1 / frequency : 0;
}

// A frequency of 0, below it or not finite would make an endless, negative or
// meaningless interval: then the motion runs no timer of its own.
std::optional<double> refreshIntervalOf(double frequency)
{
    if (!std::isfinite(frequency) || !(frequency > 0))
        return std::nullopt;
    return 1 / frequency;
}

// The share of a phase that has passed, 0 before it starts and for NaN.
double progress(double ratio)
{
    if (!(ratio >= 0))
        return 0;
    return ratio < 1 ? ratio : 1;
}

} // namespace

KeyboardContinuousMotion::KeyboardContinuousMotion(
    const KeyboardContinuousMotionConfiguration& configuration, Scheduler& scheduler)
    : range_(configuration.range)
    , initialStepDuration_(duration(configuration.initialStepDuration))
    , continuousStepsPerSecond_(configuration.continuousStepsPerSecond)
    , commitInterval_(commitIntervalOf(configuration.commitFrequency))
    , refreshInterval_(refreshIntervalOf(configuration.refreshFrequency))
    , easeOutDuration_(duration(configuration.easeOutDuration))
    , scheduler_(scheduler)
    , automaticallySchedulesUpdates_(configuration.automaticallySchedulesUpdates)
    , settlesToNextGridOnEnd_(configuration.settlesToNextGridOnEnd)
    , commitsFinalValueOnEnd_(configuration.commitsFinalValueOnEnd)
{
}

void KeyboardContinuousMotion::begin(
    double from, double direction, double initialTarget, double continuousStep, double gridOrigin, bool commitInitialTarget)
{
    timer_.cancel();
    active_ = false;
    isSettling_ = false;

    direction_ = direction;
    continuousStep_ = continuousStep;
    gridOrigin_ = gridOrigin;
    origin_ = range_.clamp(from);
    firstTarget_ = target_ = range_.clamp(initialTarget);
    presentation_ = origin_;

    const double now = scheduler_.now();
    beganAt_ = now;
    initialStepEndsAt_ = now + initialStepDuration_;
    lastCommitAt_ = now;
    hasEnteredContinuousMode_ = false;
    active_ = true;

    if (commitInitialTarget)
        commit(firstTarget_);
    present(presentation_);

    if (automaticallySchedulesUpdates_ && refreshInterval_) {
        // The timer belongs to this motion and dies with it, so it can never
        // call into a motion that is gone.
        timer_ = scheduler_.every(*refreshInterval_, [this] {
            assert(MainThread::isCurrent());
            update();
        });
    }
}

void KeyboardContinuousMotion::update()
{
    if (!active_)
        return;
    const double now = scheduler_.now();
    if (isSettling_) {
        settle(now);
        return;
    }
    if (!hasEnteredContinuousMode_) {
        if (now <= initialStepEndsAt_ && initialStepDuration_ > 0) {
            advanceFirstStep(now);
            return;
        }
        enterContinuousMode();
    }
    advanceContinuously(now);
}

void KeyboardContinuousMotion::settle(double now)
{
    // An ease-out of no length is over at its first update.
    const double p = easeOutDuration_ > 0 ? progress((now - settleBeganAt_) / easeOutDuration_) : 1;
    const double remaining = 1 - p;
    const double eased = 1 - remaining * remaining * remaining;
    presentation_ = settleOrigin_ + eased * (target_ - settleOrigin_);
    if (p < 1) {
        present(presentation_);
        return;
    }
    presentation_ = target_;
    present(target_);
    timer_.cancel();
    active_ = false;
    isSettling_ = false;
    if (onSettled)
        onSettled();
}

void KeyboardContinuousMotion::advanceFirstStep(double now)
{
    // A first step planned shorter than a millisecond still divides by one.
    const double planned = initialStepEndsAt_ - beganAt_;
    const double p = progress((now - beganAt_) / (planned > 0.001 ? planned : 0.001));
    presentation_ = origin_ + p * (firstTarget_ - origin_);
    present(presentation_);
}

void KeyboardContinuousMotion::enterContinuousMode()
{
    hasEnteredContinuousMode_ = true;
    if (onContinuousBegan)
        onContinuousBegan();
    beganAt_ = initialStepEndsAt_;
    origin_ = firstTarget_;
}

void KeyboardContinuousMotion::advanceContinuously(double now)
{
    const double value
        = range_.clamp(origin_ + (now - beganAt_) * direction_ * continuousStep_ * continuousStepsPerSecond_);
    target_ = presentation_ = value;
    present(value);
    if (commitInterval_ == 0 || now - lastCommitAt_ >= commitInterval_) {
        lastCommitAt_ = now;
        commit(target_);
    }
}

std::optional<double> KeyboardContinuousMotion::end()
{
    if (!active_ || isSettling_)
        return std::nullopt;
    update();
    double finalValue = firstTarget_;
    if (hasEnteredContinuousMode_)
        finalValue = settlesToNextGridOnEnd_ ? nextGridValue(presentation_) : presentation_;
    target_ = finalValue;
    settleOrigin_ = presentation_;
    settleBeganAt_ = scheduler_.now();
    isSettling_ = true;
    if (commitsFinalValueOnEnd_)
        commit(finalValue);
    return finalValue;
}

// A value already on the grid moves one full step.
double KeyboardContinuousMotion::nextGridValue(double value) const
{
    if (continuousStep_ > 0) {
        const double k = (value - gridOrigin_) / continuousStep_;
        const double n = direction_ > 0 ? std::floor(k) + 1 : std::ceil(k) - 1;
        value = gridOrigin_ + continuousStep_ * n;
    }
    return range_.clamp(value);
}

void KeyboardContinuousMotion::cancel()
{
    timer_.cancel();
    active_ = false;
    isSettling_ = false;
}

void KeyboardContinuousMotion::updateStep(double step, double gridOrigin)
{
    if (!active_ || isSettling_ || !(step > 0))
        return;
    update();
    continuousStep_ = step;
    gridOrigin_ = gridOrigin;
    if (hasEnteredContinuousMode_) {
        // Goes on from where it is shown, at the new speed.
        origin_ = target_ = presentation_;
        beganAt_ = scheduler_.now();
    }
}

void KeyboardContinuousMotion::updateDirection(double direction, std::optional<double> initialTarget)
{
    const bool turns = direction < 0 || direction > 0;
    if (!active_ || isSettling_ || !turns)
        return;
    update();
    direction_ = direction;
    const double now = scheduler_.now();
    origin_ = target_ = presentation_;
    beganAt_ = lastCommitAt_ = now;
    if (!hasEnteredContinuousMode_ && initialTarget) {
        // A fresh first step from the shown value.
        firstTarget_ = target_ = range_.clamp(*initialTarget);
        initialStepEndsAt_ = now + initialStepDuration_;
    }
}

void KeyboardContinuousMotion::resolveInitialTarget(double target)
{
    if (!active_ || hasEnteredContinuousMode_ || isSettling_)
        return;
    firstTarget_ = target_ = range_.clamp(target);
    // The first step restarts from its origin toward the corrected target but
    // still ends when it was planned to.
    presentation_ = origin_;
    beganAt_ = scheduler_.now();
    present(presentation_);
}

void KeyboardContinuousMotion::beginContinuousModeImmediately()
{
    if (!active_ || isSettling_ || hasEnteredContinuousMode_)
        return;
    hasEnteredContinuousMode_ = true;
    if (onContinuousBegan)
        onContinuousBegan();
    const double now = scheduler_.now();
    origin_ = target_ = presentation_;
    beganAt_ = lastCommitAt_ = now;
}

void KeyboardContinuousMotion::present(double value)
{
    if (onPresentation)
        onPresentation(value);
}

void KeyboardContinuousMotion::commit(double value)
{
    if (onCommit)
        onCommit(value);
}

} // namespace orvan
