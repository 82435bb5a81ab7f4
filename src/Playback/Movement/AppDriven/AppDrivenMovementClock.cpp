/*
 * Computes app-driven positions on demand from an anchor, a start time and a rate, so nothing has
 * to tick. Changing the rate or jumping replaces the anchor and start time together.
 */
#include "Playback/Movement/AppDriven/AppDrivenMovementClock.hpp"

#include <cmath>

namespace orvan {

namespace {

// The lower bound first, so a duration of 0 always reads 0.
double clamped(double position, double duration)
{
    if (std::isnan(position) || position < 0) {
        position = 0;
    }
    return position > duration ? duration : position;
}

} // namespace

AppDrivenMovementClock::AppDrivenMovementClock(double anchor, double startedAt, double rate, double duration)
    : anchor(anchor)
    , startedAt(startedAt)
    , rate(rate)
    , duration(duration < 0 ? 0 : duration)
{
}

double AppDrivenMovementClock::position(double now) const
{
    double elapsed = now - startedAt;
    if (std::isnan(elapsed) || elapsed < 0) {
        elapsed = 0;
    }
    return clamped(anchor + rate * elapsed, duration);
}

void AppDrivenMovementClock::rebase(double at, double newRate)
{
    // Must come first: the position depends on the old start time and rate. Anchor 10 at rate 2
    // becomes 16 after 3 seconds.
    anchor = position(at);
    startedAt = at;
    rate = newRate;
}

void AppDrivenMovementClock::setPosition(double newPosition, double at)
{
    anchor = clamped(newPosition, duration);
    startedAt = at;
}

} // namespace orvan
