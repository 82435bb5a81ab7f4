/*
 * Holds a requested position together with the place it started from, and judges whether the
 * playback has reached it. The first call of present opens a presentation; later ones move only
 * the target. settle and isAcknowledgedBy merely answer, so the presentation lasts until the
 * caller calls clear.
 */
#include "Window/Views/Controls/RequestedPositionState.hpp"

#include "Shared/NonNumbers.hpp"

#include <cmath>

namespace orvan {

RequestedPositionState::Installation RequestedPositionState::present(double position, double displayedPosition,
    double duration, const std::function<std::uint64_t()>& makeOperationID)
{
    Installation installation;
    if (!origin_) {
        origin_ = displayedPosition;
        operationID_ = makeOperationID ? makeOperationID() : 0;
        installation.isFirst = true;
    }
    installation.operationID = operationID_.value_or(0);
    installation.origin = *origin_;
    position_ = NonNumbers::clamped(position, 0, NonNumbers::maximum(duration, 0));
    return installation;
}

RequestedPositionState::Settlement RequestedPositionState::settle(double position)
{
    if (!position_)
        return Settlement::ignored;
    if (held_) {
        settlement_ = position;
        return Settlement::remembered;
    }
    return Settlement::applied;
}

std::optional<double> RequestedPositionState::setHeld(bool held)
{
    // Only the step from held to not held answers a settlement; it stays stored until clear.
    const bool released = held_ && !held;
    held_ = held;
    return released ? settlement_ : std::nullopt;
}

void RequestedPositionState::clear()
{
    position_.reset();
    origin_.reset();
    settlement_.reset();
    operationID_.reset();
    held_ = false;
}

bool RequestedPositionState::isAcknowledgedBy(double statePosition, double duration, bool isAtEnd) const
{
    return position_ && isAcknowledged(statePosition, duration, isAtEnd, *position_, origin_);
}

bool RequestedPositionState::isWithinTolerance(double a, double b)
{
    return std::fabs(a - b) <= tolerance + 1e-9;
}

bool RequestedPositionState::isAcknowledged(double s, double d, bool isAtEnd, double t, std::optional<double> origin)
{
    if (isWithinTolerance(s, t))
        return true;
    // At the end the state's own position no longer matters: with a duration of 100, a target of
    // 99.8 is confirmed.
    if (isAtEnd && t >= d - tolerance)
        return true;
    if (!origin)
        return false;
    const double o = *origin;
    // Going from 20 to 60, a state at 59.5 is still on its way, while 61 has passed the target and
    // confirms it.
    if (t > o + tolerance)
        return s >= t;
    // Going from 60 back to 20, a state at 59.8 has not left the origin and one at 5 lies before
    // the target; 21 confirms the request, since playback may have run on from 20.
    if (t < o - tolerance)
        return s < o - tolerance && s >= t - tolerance;
    // A request within the tolerance of where it started: any clear move
    // away from the origin shows that the playback acted on it.
    return !isWithinTolerance(s, o);
}

} // namespace orvan
