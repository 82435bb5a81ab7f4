#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvan {

// What the engine's "loadfile" may be given. The engine reads far more than
// files: "-" is standard input, "av://", "http:" and their kin are sources
// and protocols of its own, and a relative path depends on the directory the
// program happens to run in. A playback opens local media files only, named
// by an absolute path to a regular file, and never a playlist or an edit list
// under a media file's name: the engine would open the files and addresses
// it names instead.
struct MPVLoadableFile {
    // Why the path is refused, as the user reads it; none for a loadable file.
    static std::optional<std::string> refusal(const std::filesystem::path& path);
};

} // namespace orvan
