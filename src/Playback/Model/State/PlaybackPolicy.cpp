/*
 * Pure functions that bound positions and settle how movement behaves at the media's edges; a
 * duration of 0 or less sets no upper limit.
 */
#include "Playback/Model/State/PlaybackPolicy.hpp"

namespace orvan::PlaybackPolicy {

double clampedSeek(double position, double duration)
{
    // Written so that NaN fails the comparison and becomes 0.
    double result = position >= 0 ? position : 0;
    if (duration > 0 && duration < result) {
        result = duration;
    }
    return result;
}

bool isOutwardMovement(double position, double rate, double duration)
{
    if (rate < 0) {
        return position <= 0;
    }
    // A rate of 0 or NaN is never outward, even at an edge.
    return position >= duration && duration > 0 && rate > 0;
}

double playingPosition(double position, bool isAtEnd) { return isAtEnd ? 0 : position; }

bool runsForwardSeekWithoutPausing(bool pausesForwardSeeks, KeyboardNavigationDirection direction,
    UserFacingPlaybackState userFacingState, const InternalPlaybackState& internalState)
{
    return !pausesForwardSeeks && direction == KeyboardNavigationDirection::forward
        && userFacingState == UserFacingPlaybackState::playing
        && internalState.as<EngineDrivenPlaybackSession>() != nullptr;
}

double pauseCorrectionPosition(double currentPosition, double requestedPosition, double duration)
{
    double requested = 0;
    if (requestedPosition >= 0) {
        requested = duration > 0 && duration < requestedPosition ? duration : requestedPosition;
    }
    if (requested == 0) {
        return 0;
    }
    // Exact equality works because the clamp above assigns duration itself: with duration 120, a
    // request for 130 returns 120, while a request for 50 returns the clamped current position.
    if (duration > 0 && requested == duration) {
        return duration;
    }
    return clampedSeek(currentPosition, duration);
}

} // namespace orvan::PlaybackPolicy
