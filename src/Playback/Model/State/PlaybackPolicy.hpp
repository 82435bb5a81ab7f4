#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

namespace orvan::PlaybackPolicy {

// Shared edge decisions, so that every component that seeks or moves decides
// them the same way. Positions and durations are seconds; a duration of 0 or
// less stands for media whose duration is not known yet, which bounds
// nothing from above.

// Never below 0 (a NaN position gives 0), and never past a known duration.
double clampedSeek(double position, double duration);

// Whether a movement at the signed rate pushes against an end of the media:
// backward at or before the start, or forward at or past the known end. A
// rate of 0 never does.
bool isOutwardMovement(double position, double rate, double duration);

// Play from the end starts again at the beginning.
double playingPosition(double position, bool isAtEnd);

// A forward keyboard seek may run while playback continues only when the
// policy allows it and the engine itself is playing what the user sees
// playing; under the logical clock or mid-transition it pauses first.
bool runsForwardSeekWithoutPausing(bool pausesForwardSeeks, KeyboardNavigationDirection direction,
    UserFacingPlaybackState userFacingState, const InternalPlaybackState& internalState);

// Where a pause correction goes: a request at or before the start goes to
// the start, one at or past the known end to the end, anything else stays
// where the playback is (clamped).
double pauseCorrectionPosition(double currentPosition, double requestedPosition, double duration);

} // namespace orvan::PlaybackPolicy
