#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

namespace orvan {

namespace {

// How long a projection may run past its sample when nothing better is known.
constexpr double defaultPredictionSpan = 0.1;

} // namespace

double EngineDrivenPresentationClock::Snapshot::effectiveDeadline() const
{
    return predictionDeadline.value_or(observedAt + defaultPredictionSpan);
}

double EngineDrivenPresentationClock::Snapshot::projectedPosition(double time, double rate) const
{
    if (phase != Phase::healthy) {
        return basePosition();
    }
    const double deadline = effectiveDeadline();
    const double capped = deadline < time ? deadline : time;
    const double elapsed = capped - baseTime();
    if (!(elapsed > 0)) {
        return basePosition();
    }
    return basePosition() + elapsed * effectiveAnimationRate(rate);
}

double EngineDrivenPresentationClock::Snapshot::continuingPosition(double time, double rate) const
{
    if (phase != Phase::healthy) {
        return basePosition();
    }
    const double elapsed = time - baseTime();
    if (!(elapsed > 0)) {
        return basePosition();
    }
    return basePosition() + elapsed * effectiveAnimationRate(rate);
}

double EngineDrivenPresentationClock::Snapshot::positionAt(double time, double rate, double duration) const
{
    double result = projectedPosition(time, rate);
    if (minimumPosition && *minimumPosition > result) {
        result = *minimumPosition;
    }
    if (!(result >= 0)) {
        result = 0;
    }
    // A negative or unknown duration bounds nothing; an upper bound below 0
    // would undo the floor just applied.
    if (duration >= 0 && result > duration) {
        result = duration;
    }
    return result;
}

} // namespace orvan
