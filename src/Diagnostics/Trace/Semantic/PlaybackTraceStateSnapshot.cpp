/*
 * Flattens a playback state into the plain values a record carries: expectedPlaying is taken from
 * the caller rather than the state, and a direction other than backward is written as "forward".
 */
#include "Diagnostics/Trace/Semantic/PlaybackTraceStateSnapshot.hpp"

#include "Playback/Model/PlaybackState.hpp"

namespace orvan {

PlaybackTraceStateSnapshot::PlaybackTraceStateSnapshot(const PlaybackState& state, std::optional<bool> expectedPlaying)
    : hasMedia(state.hasMedia())
    , paused(state.isPaused)
    , atEnd(state.isAtEnd)
    , expectedPlaying(expectedPlaying)
    , position(state.position)
    , duration(state.duration)
    , speed(state.speed)
    , effectiveRate(state.positionRate())
    , direction(state.direction == PlaybackDirection::backward ? "backward" : "forward")
    , trackingRate(state.trackingRate)
{
}

} // namespace orvan
