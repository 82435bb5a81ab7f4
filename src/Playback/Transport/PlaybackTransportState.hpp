#pragma once

#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

#include <variant>

namespace orvan {

// Either a stable mode or exactly one handoff in flight.
class PlaybackTransportState {
public:
    static PlaybackTransportState stable(const PlaybackTransportMode& mode) { return PlaybackTransportState(mode); }
    static PlaybackTransportState transitioning(const PlaybackHandoff& handoff)
    {
        return PlaybackTransportState(handoff);
    }

    bool isStable() const { return std::holds_alternative<PlaybackTransportMode>(value_); }
    // The stable mode; null while a handoff is in flight.
    const PlaybackTransportMode* stableMode() const { return std::get_if<PlaybackTransportMode>(&value_); }
    // The handoff in flight; null while stable.
    const PlaybackHandoff* handoff() const { return std::get_if<PlaybackHandoff>(&value_); }

    bool operator==(const PlaybackTransportState&) const = default;

private:
    explicit PlaybackTransportState(const PlaybackTransportMode& mode)
        : value_(mode)
    {
    }
    explicit PlaybackTransportState(const PlaybackHandoff& handoff)
        : value_(handoff)
    {
    }

    std::variant<PlaybackTransportMode, PlaybackHandoff> value_;
};

} // namespace orvan
