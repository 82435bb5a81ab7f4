#pragma once

#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <functional>

namespace orvan {

// The desktop's media keys and its "now playing" display.
class RemoteMediaCommanding {
public:
    virtual ~RemoteMediaCommanding() = default;

    // The commands' handlers, on the main thread; unset drops a command.
    virtual void setHandlers(std::function<void()> onTogglePlayPause, std::function<void()> onPlay,
        std::function<void()> onPause)
        = 0;
    // The commands are offered while media is loaded; the display shows it.
    virtual void update(const PlaybackState& state, UserFacingPlaybackState userFacingState) = 0;
    // Once: every command withdrawn, nothing playing.
    virtual void shutdown() = 0;
};

} // namespace orvan
