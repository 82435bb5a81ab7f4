/*
 * Answers questions about the playhead's owner by testing which alternative the state variant
 * holds, without changing it.
 */
#include "Playback/Model/State/InternalPlaybackState.hpp"

namespace orvan {

std::optional<StablePlaybackAnchor> InternalPlaybackState::currentStablePausedAnchor() const
{
    if (const auto* paused = as<StablePausedState>()) {
        return paused->anchor;
    }
    return std::nullopt;
}

bool InternalPlaybackState::requiresEngineObservation() const
{
    if (as<AppDrivenPlaybackSession>()) {
        return false;
    }
    if (const auto* transition = as<PlaybackTransition>()) {
        // Both halves must match: a transport handoff toward any other destination still leaves
        // the engine polled.
        const bool handoffToLogicalClock = transition->operation.as<PlaybackTransitionOperation::TransportHandoff>()
            && transition->destination.as<PlaybackTransitionDestination::LogicalClock>();
        return !handoffToLogicalClock;
    }
    return true;
}

bool InternalPlaybackState::acceptsTransition(const PlaybackTransition& transition,
    const StablePlaybackAnchor& from) const
{
    const auto anchor = currentStablePausedAnchor();
    // An absent anchor fails first, so the dereference is reached only in a stable pause.
    return anchor && *anchor == from && transition.destination.as<PlaybackTransitionDestination::PausedAnchor>();
}

} // namespace orvan
