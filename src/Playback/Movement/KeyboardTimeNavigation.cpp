/*
 * Turns key presses and one-shot jumps into runs of a KeyboardContinuousMotion and passes its
 * presentations, commits and settling on to the owner's callbacks. A hold goes from begin, through
 * changeDirection, to end, while the owner's calls to update move it along. The hold is described
 * by isHeld_, direction_ and mediaDuration_, which end clears; motion_ outlives them so that the
 * value can ease out. A new hold, a glide or cancel drops that motion.
 */
#include "Playback/Movement/KeyboardTimeNavigation.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {

namespace {

// The navigation drives its motions from the owner's display refresh, so this
// only documents the rate the motions are tuned for.
constexpr double motionRefreshFrequency = 60;

} // namespace

KeyboardTimeNavigation::KeyboardTimeNavigation(Scheduler& scheduler)
    : scheduler_(scheduler)
{
}

// Meant for a running hold: end and cancel set mediaDuration_ to 0, which leaves the range 0…0.
// animateJump therefore clamps against its own duration.
double KeyboardTimeNavigation::clampToMedia(double value) const
{
    return ContinuousMotionRange { 0, mediaDuration_ }.clamp(value);
}

std::shared_ptr<KeyboardContinuousMotion> KeyboardTimeNavigation::makeMotion(
    const KeyboardContinuousMotionConfiguration& configuration)
{
    auto motion = std::make_shared<KeyboardContinuousMotion>(configuration, scheduler_);
    // The navigation owns its motions, so they never call back into a
    // navigation that is gone.
    motion->onPresentation = [this](double value) {
        // The callback is looked up at each call, so the owner may set or replace it after the
        // motion was made.
        if (onPresentation)
            onPresentation(value);
    };
    motion->onSettled = [this] {
        if (onSettled)
            onSettled();
    };
    return motion;
}

void KeyboardTimeNavigation::begin(const Press& press)
{
    // The negated comparisons also turn away NaN. A press during a hold returns before cancel, so
    // the running hold is left untouched.
    if (!(press.duration > 0) || !(press.step > 0) || isHeld_)
        return;
    // Drops a motion still easing out from the last release. It must precede the assignments
    // below, because cancel clears the same fields.
    cancel();
    direction_ = press.direction;
    mediaDuration_ = press.duration;
    isHeld_ = true;
    if (onPreviewBegan)
        onPreviewBegan(press.direction, press.previewAllowsAudio);

    const double sign = multiplier(press.direction);
    // With a duration of 100, a forward step of 5 from 98 gives 103, clamped to 100.
    const double firstTarget = clampToMedia(press.from + sign * press.step);
    auto motion = makeMotion({
        .range = { 0, press.duration },
        .initialStepDuration = press.holdThreshold,
        .continuousStepsPerSecond = press.continuousStepsPerSecond,
        .commitFrequency = AppPolicy::Playback::KeyboardNavigation::previewRequestFrequency(),
        .refreshFrequency = motionRefreshFrequency,
        .easeOutDuration = AppPolicy::Playback::KeyboardNavigation::releaseEaseOutDuration(),
        .automaticallySchedulesUpdates = false,
        .settlesToNextGridOnEnd = false,
        .commitsFinalValueOnEnd = false,
    });
    // Set here and not in makeMotion, so a glide from animateJump submits no preview targets.
    motion->onCommit = [this](double value) { commitHeldTarget(value); };
    // Stored before the motion begins, because commitHeldTarget ignores commits while motion_ is
    // empty.
    motion_ = motion;

    // A press at the edge of the media clamps back to where it started, so there is no new target
    // to report.
    if (press.submitsInitialTarget && firstTarget != press.from && onPreviewTarget)
        onPreviewTarget(firstTarget, press.direction, false);
    motion->begin(press.presentationOrigin.value_or(press.from), sign, firstTarget, press.step, 0, false);
}

// Only the continuous run of a hold submits preview targets; the first step
// was submitted (or not) by begin itself.
void KeyboardTimeNavigation::commitHeldTarget(double value)
{
    // Since end clears direction_, commits that arrive during the ease-out stop here.
    if (!motion_ || !motion_->isInContinuousMode() || !direction_)
        return;
    if (onPreviewTarget)
        onPreviewTarget(value, *direction_, true);
}

void KeyboardTimeNavigation::changeDirection(KeyboardNavigationDirection direction, double step)
{
    auto motion = motion_;
    if (!isHeld_ || direction_ == direction || !motion)
        return;
    // Read before update, which may itself carry the motion past the hold threshold. The preview
    // report goes by this earlier mode, the turn by the mode after the update.
    const bool wasContinuous = motion->isInContinuousMode();
    direction_ = direction;
    // Brings the shown value up to the present, so that the new target is measured from where the
    // value is at the turn, not at the last refresh.
    motion->update();

    const double sign = multiplier(direction);
    const double target = clampToMedia(motion->presentationValue() + sign * step);
    if (motion->isInContinuousMode())
        motion->updateDirection(sign, std::nullopt);
    else
        motion->updateDirection(sign, target);

    if (onPreviewDirectionChanged)
        onPreviewDirectionChanged(direction);
    if (onPreviewTarget) {
        if (wasContinuous)
            onPreviewTarget(motion->presentationValue(), direction, true);
        else
            onPreviewTarget(target, direction, false);
    }
}

std::optional<double> KeyboardTimeNavigation::end(bool resumePlayback)
{
    auto motion = motion_;
    if (!isHeld_ || !motion)
        return std::nullopt;
    // Cleared first, so a callback run by the motion's end already sees the hold as over, and a
    // second end returns nothing.
    isHeld_ = false;
    // The motion may name no final target; the value shown at release then stands in for it.
    const double finalTarget = motion->end().value_or(motion->presentationValue());
    const auto release = motion->hasEnteredContinuousMode() ? KeyboardNavigationRelease::continuousHold
                                                            : KeyboardNavigationRelease::singlePress;
    // Cleared before the report, so that a hold begun from it starts clean.
    direction_.reset();
    mediaDuration_ = 0;
    if (onPreviewEnded)
        onPreviewEnded(finalTarget, resumePlayback, release);
    return finalTarget;
}

void KeyboardTimeNavigation::cancel()
{
    // Cancelled as well as released, since a caller further up the stack may still hold a shared
    // copy.
    if (motion_)
        motion_->cancel();
    motion_.reset();
    isHeld_ = false;
    direction_.reset();
    mediaDuration_ = 0;
}

void KeyboardTimeNavigation::animateJump(double from, double to, double duration)
{
    // Comes before the duration check, so even a jump that is then refused ends the current hold
    // or glide.
    cancel();
    if (!(duration > 0))
        return;
    const double target = ContinuousMotionRange { 0, duration }.clamp(to);
    const double sign = target >= from ? 1 : -1;
    const double singleStepDuration = AppPolicy::Playback::KeyboardNavigation::singleStepDuration();
    // No grid: should the first step have no length, the motion turns
    // continuous at once and must still settle on the target, not on a grid
    // line beyond it.
    auto motion = makeMotion({
        .range = { 0, duration },
        .initialStepDuration = singleStepDuration,
        .continuousStepsPerSecond = 0,
        .commitFrequency = 1,
        .refreshFrequency = motionRefreshFrequency,
        .easeOutDuration = singleStepDuration,
        .automaticallySchedulesUpdates = false,
        .settlesToNextGridOnEnd = false,
        .commitsFinalValueOnEnd = false,
    });
    motion_ = motion;
    const double distance = std::fabs(target - from);
    // The step is at least 1, so it stays positive when the jump is short or empty: a distance of
    // 0.4 gives 1, a distance of 12 gives 12.
    motion->begin(from, sign, target, distance > 1 ? distance : 1, 0, false);
    // Released at once, since no key is held. isHeld_ was never set, so no end of a preview is
    // reported.
    motion->end();
}

void KeyboardTimeNavigation::update()
{
    if (auto motion = motion_)
        motion->update();
}

void KeyboardTimeNavigation::resolveInitialTarget(double target)
{
    if (auto motion = motion_)
        motion->resolveInitialTarget(target);
}

void KeyboardTimeNavigation::updateStep(double step)
{
    auto motion = motion_;
    // Once the motion is settling, its step stays as it was.
    if (!motion || !motion->isActive() || motion->isSettling() || !(step > 0))
        return;
    motion->updateStep(step, 0);
}

void KeyboardTimeNavigation::beginContinuousModeImmediately()
{
    if (auto motion = motion_)
        motion->beginContinuousModeImmediately();
}

std::optional<double> KeyboardTimeNavigation::requestedTarget() const
{
    // An active state also proves that motion_ is set, so it can be dereferenced below.
    if (!isActive())
        return std::nullopt;
    return motion_->targetValue();
}

std::optional<double> KeyboardTimeNavigation::presentationValue() const
{
    if (!isActive())
        return std::nullopt;
    return motion_->presentationValue();
}

} // namespace orvan
