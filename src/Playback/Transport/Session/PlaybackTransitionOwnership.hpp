#pragma once

#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionObservation.hpp"

namespace orvan {

// The transition a component owns: what the playback reports as its internal
// state while it is in force, and what the transition watchdog audits.
struct PlaybackTransitionOwnership {
    PlaybackTransition transition;
    PlaybackTransitionObservation lifecycle;
};

} // namespace orvan
