#pragma once

namespace orvan {

// Whose position counts once tracking ends: the program's own logical clock
// when it was moving the playback, the engine's in every other case
// (including when nothing is loaded).
enum class PlaybackPositionAuthority {
    engine,
    application,
};

} // namespace orvan
