#pragma once

namespace orvan {

// What the loaded file turned out to be; stays unknown until the engine
// controller has loaded and classified it.
enum class MediaKind {
    unknown,
    audio,
    video,
};

} // namespace orvan
