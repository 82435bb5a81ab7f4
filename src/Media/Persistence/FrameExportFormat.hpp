#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan {

// The image format of an exported frame, as the store keeps the last one used.
enum class FrameExportFormat {
    jpeg,
    png,
};

inline constexpr std::array allFrameExportFormats { FrameExportFormat::jpeg, FrameExportFormat::png };

// The stored text: "jpeg" or "png".
std::string_view rawValue(FrameExportFormat format);
// The format of exactly that stored text ("JPEG" is none).
std::optional<FrameExportFormat> frameExportFormat(std::string_view rawValue);
// "JPEG" or "PNG", as menus show it.
std::string_view title(FrameExportFormat format);
// "jpg" or "png".
std::string_view filenameExtension(FrameExportFormat format);
// The MIME type of the image: "image/jpeg" or "image/png".
std::string_view contentType(FrameExportFormat format);

// The JPEG quality of an exported frame; the stored value is the percentage.
enum class FrameExportJPEGQuality : std::int64_t {
    veryLow = 20,
    low = 40,
    medium = 60,
    high = 80,
    maximum = 100,
};

inline constexpr std::array allFrameExportJPEGQualities {
    FrameExportJPEGQuality::veryLow,
    FrameExportJPEGQuality::low,
    FrameExportJPEGQuality::medium,
    FrameExportJPEGQuality::high,
    FrameExportJPEGQuality::maximum,
};

constexpr std::int64_t rawValue(FrameExportJPEGQuality quality) { return static_cast<std::int64_t>(quality); }
// The quality of exactly that stored value (75 is none).
std::optional<FrameExportJPEGQuality> frameExportJPEGQuality(std::int64_t rawValue);
// "Very Low", "Low", "Medium", "High" or "Maximum".
std::string_view title(FrameExportJPEGQuality quality);
// The encoder's quality from 0 to 1: the stored percentage over 100.
constexpr double compressionQuality(FrameExportJPEGQuality quality) { return static_cast<double>(rawValue(quality)) / 100.0; }

} // namespace orvan
