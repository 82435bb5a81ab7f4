#pragma once

#include "Media/Persistence/FrameExportFormat.hpp"

#include <filesystem>
#include <optional>
#include <string>

class QImage;

namespace orvan {

// Writes one picture file, as delivered: neither scaled nor converted.
namespace FrameExporter {

// None on success, else the reason. The file appears whole or not at all:
// a file already there stays as it was when the write fails.
std::optional<std::string> write(const QImage& image, const std::filesystem::path& url, FrameExportFormat format,
    FrameExportJPEGQuality jpegQuality);

} // namespace FrameExporter

} // namespace orvan
