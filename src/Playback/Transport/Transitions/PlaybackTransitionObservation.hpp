#pragma once

#include "Playback/Transport/Transitions/PlaybackTransitionEndpoint.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionOwner.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionPhase.hpp"

#include <cstdint>
#include <functional>

namespace orvan {

// How the component that drives a transition describes it to the transition
// watchdog, rebuilt each time it is asked. The watchdog's lifecycle class
// knows it as its Observation. Without equality: the closures cannot be
// compared, and identity and owner are what make two observations the same
// transition.
struct PlaybackTransitionObservation {
    std::uint64_t identity = 0; // equal identity, same transition
    PlaybackTransitionEndpoint source;
    PlaybackTransitionEndpoint destination;
    PlaybackTransitionOwner owner;
    PlaybackTransitionPhase phase;
    // Whether the components that can end the phase are still able to;
    // asked at every audit. An empty closure counts as not capable.
    std::function<bool()> producersRemainCapable;
    // What to do when a failure phase has lasted too long, or when a
    // transition that reports its progress has shown none for as long.
    std::function<void()> recover;
    // A mark that changes whenever the transition moves on. Only a
    // transition that reports one is ended for showing no progress.
    std::function<std::uint64_t()> progress {};
};

} // namespace orvan
