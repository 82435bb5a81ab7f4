#pragma once

#include <filesystem>

class QImage;

namespace orvan::tools {

// Writes the picture as a PNG file, through a temporary file in the same
// folder renamed onto the name, so a link of that name is replaced and its
// target left alone; false when it could not be written.
bool writePNG(const QImage& picture, const std::filesystem::path& file);

} // namespace orvan::tools
