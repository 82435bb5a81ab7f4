#pragma once

#include <filesystem>
#include <optional>

namespace orvan {

// Where a file's pictures end, which the engine does not say: once the
// pictures run out before the sound, its clock follows the sound.
struct VideoStreamEnd {
    // The media time of the last picture, on the engine's clock (the file's
    // start time taken off).
    double lastFrameTime = 0;
    // How long a picture lasts there.
    double frameInterval = 0;

    // Read from the packets of the file's main picture stream near its end;
    // none for a file that cannot be read as a local file, has no pictures or
    // no timed packets there.
    static std::optional<VideoStreamEnd> read(const std::filesystem::path& file);
};

} // namespace orvan
