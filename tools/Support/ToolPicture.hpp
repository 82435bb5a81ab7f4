#pragma once

#include <filesystem>

class QImage;

namespace orvan::tools {

// Writes the picture as a PNG file; false when it could not be written.
bool writePNG(const QImage& picture, const std::filesystem::path& file);

} // namespace orvan::tools
