/*
 * Reduces the internal playback state to the few cases the diagnostics tell apart, and words them.
 * The constructor runs reduced() once; description() then needs only the stored value, not the
 * state it came from.
 */
#include "Diagnostics/Snapshot/DiagnosticsInternalPlaybackState.hpp"

#include "Diagnostics/Snapshot/DiagnosticsText.hpp"

namespace orvan {

namespace {

DiagnosticsInternalPlaybackState::Value reduced(const InternalPlaybackState& state)
{
    using Reduced = DiagnosticsInternalPlaybackState;
    if (const auto* engine = state.as<EngineDrivenPlaybackSession>()) {
        return Reduced::PrimaryClock { engine->rate };
    }
    if (const auto* app = state.as<AppDrivenPlaybackSession>()) {
        return Reduced::LogicalClock { app->rate };
    }
    if (const auto* transition = state.as<PlaybackTransition>()) {
        return Reduced::Transitioning { transition->destination };
    }
    // Whatever matched no branch above counts as a paused anchor, so a new kind of state would
    // read "stablePaused" until it gets a branch of its own.
    return Reduced::PausedAnchor {};
}

// Completes the "transitioning to" text: a primary clock at rate 2 gives "primary clock @ 2×",
// though the same clock once running reads "engineDriven @ 2×".
std::string destinationText(const PlaybackTransitionDestination& destination)
{
    if (const auto* primary = destination.as<PlaybackTransitionDestination::PrimaryClock>()) {
        return "primary clock @ " + DiagnosticsText::speed(primary->rate);
    }
    if (const auto* logical = destination.as<PlaybackTransitionDestination::LogicalClock>()) {
        return "logical clock @ " + DiagnosticsText::speed(logical->rate);
    }
    return "paused anchor";
}

} // namespace

DiagnosticsInternalPlaybackState::DiagnosticsInternalPlaybackState(const InternalPlaybackState& state)
    : value(reduced(state))
{
}

std::string DiagnosticsInternalPlaybackState::description() const
{
    if (const auto* primary = std::get_if<PrimaryClock>(&value)) {
        return "engineDriven @ " + DiagnosticsText::speed(primary->rate);
    }
    if (const auto* logical = std::get_if<LogicalClock>(&value)) {
        return "appDriven @ " + DiagnosticsText::speed(logical->rate);
    }
    if (const auto* transitioning = std::get_if<Transitioning>(&value)) {
        return "transitioning to " + destinationText(transitioning->to);
    }
    return "stablePaused";
}

} // namespace orvan
