#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QImage;

namespace orvan::tools {

// Writes the picture as a PNG file, through a temporary file in the same
// folder renamed onto the name, so a link of that name is replaced and its
// target left alone; false when it could not be written.
bool writePNG(const QImage& picture, const std::filesystem::path& file);

// Why nothing can be written in the folder (a read-only file system, missing
// permission), found by writing there; none when it can be.
std::optional<std::string> unwritableReason(const std::filesystem::path& folder);

} // namespace orvan::tools
