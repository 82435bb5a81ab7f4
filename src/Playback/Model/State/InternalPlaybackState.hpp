#pragma once

#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenContinuationLease.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"

#include <optional>
#include <variant>

namespace orvan {

// Paused on an established anchor.
struct StablePausedState {
    StablePlaybackAnchor anchor;
    // Present when the next engine-driven start may continue the paused
    // pipeline without a seek.
    std::optional<EngineDrivenContinuationLease> continuation {};

    bool operator==(const StablePausedState&) const = default;
};

// Moving under the engine's own clock.
struct EngineDrivenPlaybackSession {
    double rate = 1;
    bool operator==(const EngineDrivenPlaybackSession&) const = default;
};

// Moving under the program's logical clock; negative rates move backward.
struct AppDrivenPlaybackSession {
    double rate = 1;
    bool operator==(const AppDrivenPlaybackSession&) const = default;
};

// Who owns the playhead right now: a stable paused anchor, the engine's
// clock, the program's logical clock, or a transition still settling.
struct InternalPlaybackState {
    using Value = std::variant<StablePausedState, EngineDrivenPlaybackSession, AppDrivenPlaybackSession,
        PlaybackTransition>;

    static InternalPlaybackState stablePaused(const StablePausedState& state) { return { state }; }
    static InternalPlaybackState engineDriven(double rate) { return { EngineDrivenPlaybackSession { rate } }; }
    static InternalPlaybackState appDriven(double rate) { return { AppDrivenPlaybackSession { rate } }; }
    static InternalPlaybackState transitioning(const PlaybackTransition& transition) { return { transition }; }

    // The anchor of a stable pause; absent in every other state.
    std::optional<StablePlaybackAnchor> currentStablePausedAnchor() const;
    // Whether the engine's position and pause flag must go on being polled.
    // Only the logical clock owns the position without the engine: app-driven
    // movement, and a handoff on its way there.
    bool requiresEngineObservation() const;
    // Whether a transition begun from this state would be taken: only from a
    // stable pause on exactly this anchor, and only toward a paused anchor.
    bool acceptsTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from) const;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const InternalPlaybackState&) const = default;

    Value value;
};

} // namespace orvan
