#pragma once

#include "Playback/Model/State/PlaybackCore.hpp"

#include <memory>

namespace orvan::test {

// The playback's own state as a loaded video leaves it: paused, at the
// preferred speed 1, with that duration.
inline std::shared_ptr<PlaybackCore> loadedVideoCore(double duration = 60)
{
    auto core = std::make_shared<PlaybackCore>();
    auto& state = core->editState();
    state.url = "/media/clip.mp4";
    state.mediaKind = MediaKind::video;
    state.duration = duration;
    return core;
}

} // namespace orvan::test
