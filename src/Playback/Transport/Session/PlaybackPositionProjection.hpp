#pragma once

#include "Playback/Model/State/InternalPlaybackState.hpp"

#include <optional>

namespace orvan {

// The one position the playback shows and publishes, picked by who owns the
// playhead: a stable pause its anchor, engine-driven playback the engine's
// time, app-driven movement its logical clock, a transition the position it
// holds or heads for.
struct PlaybackPositionProjection {
    InternalPlaybackState state;
    double position = 0; // media seconds

    // Candidates the state does not use are ignored, so callers may pass 0
    // for them. An engine position that is not finite falls back to the
    // last published one.
    static PlaybackPositionProjection resolve(const InternalPlaybackState& state, std::optional<double> enginePosition,
        double applicationPosition, double transitionPosition, double lastPublishedPosition);

    bool followsEngine() const { return state.as<EngineDrivenPlaybackSession>() != nullptr; }

    bool operator==(const PlaybackPositionProjection&) const = default;
};

} // namespace orvan
