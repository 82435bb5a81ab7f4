#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvan {

// What the engine's "loadfile" may be given. The engine reads far more than
// files: "-" is standard input, "av://", "http:" and their kin are sources
// and protocols of its own, and a relative path depends on the directory the
// program happens to run in. A playback opens local media files only, named
// by an absolute path to a regular file.
struct MPVLoadableFile {
    // Why the path is refused, as the user reads it; none for a loadable file.
    static std::optional<std::string> refusal(const std::filesystem::path& path);
};

} // namespace orvan
