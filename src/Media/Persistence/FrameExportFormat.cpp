#include "Media/Persistence/FrameExportFormat.hpp"

namespace orvan {

std::string_view rawValue(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "png" : "jpeg";
}

std::optional<FrameExportFormat> frameExportFormat(std::string_view rawValue)
{
    for (const auto format : allFrameExportFormats) {
        if (orvan::rawValue(format) == rawValue)
            return format;
    }
    return std::nullopt;
}

std::string_view title(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "PNG" : "JPEG";
}

std::string_view filenameExtension(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "png" : "jpg";
}

std::string_view contentType(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "image/png" : "image/jpeg";
}

std::optional<FrameExportJPEGQuality> frameExportJPEGQuality(std::int64_t rawValue)
{
    for (const auto quality : allFrameExportJPEGQualities) {
        if (orvan::rawValue(quality) == rawValue)
            return quality;
    }
    return std::nullopt;
}

std::string_view title(FrameExportJPEGQuality quality)
{
    switch (quality) {
    case FrameExportJPEGQuality::veryLow:
        return "Very Low";
    case FrameExportJPEGQuality::low:
        return "Low";
    case FrameExportJPEGQuality::medium:
        return "Medium";
    case FrameExportJPEGQuality::high:
        return "High";
    case FrameExportJPEGQuality::maximum:
        return "Maximum";
    }
    return "High";
}

} // namespace orvan
