/*
 * Maps the export formats and JPEG qualities to their stored values, menu titles, file extensions
 * and MIME types, and finds the case again from a stored value by searching the header's lists of
 * cases.
 */
#include "Media/Persistence/FrameExportFormat.hpp"

namespace orvan {
namespace {

// The case whose raw value is exactly the given one.
template <class Case, std::size_t count, class Raw>
std::optional<Case> caseWithRawValue(const std::array<Case, count>& cases, const Raw& raw)
{
    // Compares through the same rawValue overloads that give the stored values, so reading cannot
    // drift from writing. A case left out of the list is never found.
    for (const auto value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "png" : "jpeg";
}

std::optional<FrameExportFormat> frameExportFormat(std::string_view rawValue)
{
    return caseWithRawValue(allFrameExportFormats, rawValue);
}

std::string_view title(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "PNG" : "JPEG";
}

std::string_view filenameExtension(FrameExportFormat format)
{
    // The extension "jpg" differs from the stored text "jpeg", so the two cannot stand in for each
    // other.
    return format == FrameExportFormat::png ? "png" : "jpg";
}

std::string_view contentType(FrameExportFormat format)
{
    return format == FrameExportFormat::png ? "image/png" : "image/jpeg";
}

std::optional<FrameExportJPEGQuality> frameExportJPEGQuality(std::int64_t rawValue)
{
    return caseWithRawValue(allFrameExportJPEGQualities, rawValue);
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
    // Reached only by a number cast to the enum that is none of its cases.
    return "High";
}

} // namespace orvan
