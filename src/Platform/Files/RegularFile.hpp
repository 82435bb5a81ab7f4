#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::RegularFile {

// The whole content of a regular file; none for anything else (a folder, a
// FIFO, a device) or when it cannot be read. Never blocks on a FIFO without
// a writer: the type is checked on the opened file, not on its name.
std::optional<std::string> read(const std::filesystem::path& path);

// Puts the bytes in place at once or not at all: they go to a temporary file
// beside the target, which then takes the target's name. The folder is made
// when missing. False when anything fails; the target is then as it was.
bool replace(const std::filesystem::path& path, std::string_view bytes);

} // namespace orvan::RegularFile
