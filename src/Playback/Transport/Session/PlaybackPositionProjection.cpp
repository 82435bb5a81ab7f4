/*
 * Picks one position by testing which kind of state is in force; whatever matches none of the
 * three tests is treated as a transition.
 */
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"

#include <cmath>

namespace orvan {

PlaybackPositionProjection PlaybackPositionProjection::resolve(const InternalPlaybackState& state,
    std::optional<double> enginePosition, double applicationPosition, double transitionPosition,
    double lastPublishedPosition)
{
    if (const auto* paused = state.as<StablePausedState>()) {
        return { state, paused->anchor.position };
    }
    if (state.as<EngineDrivenPlaybackSession>()) {
        // The check covers both a missing and a non-finite engine time, so a NaN never reaches the
        // published position.
        const bool useEngine = enginePosition && std::isfinite(*enginePosition);
        return { state, useEngine ? *enginePosition : lastPublishedPosition };
    }
    if (state.as<AppDrivenPlaybackSession>()) {
        return { state, applicationPosition };
    }
    return { state, transitionPosition };
}

} // namespace orvan
