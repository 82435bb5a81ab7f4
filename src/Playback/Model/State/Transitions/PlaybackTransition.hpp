#pragma once

#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionOperation.hpp"

#include <cstdint>

namespace orvan {

// A transition between owners of the playhead, in flight. The component that
// began it finishes it with the same identity (frame stepping passes the
// identity of its step request).
struct PlaybackTransition {
    std::uint64_t identity = 0;
    PlaybackTransitionOperation operation;
    PlaybackTransitionDestination destination;

    bool operator==(const PlaybackTransition&) const = default;
};

} // namespace orvan
