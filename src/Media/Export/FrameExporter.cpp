#include "Media/Export/FrameExporter.hpp"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace orvan::FrameExporter {

std::optional<std::string> write(const QImage& image, const std::filesystem::path& url, FrameExportFormat format,
    FrameExportJPEGQuality jpegQuality)
{
    // Written beside the target and moved over it at the end, so a write
    // that fails halfway leaves the file the user chose to replace.
    QSaveFile file(QString::fromStdString(url.string()));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    QImageWriter writer(&file, format == FrameExportFormat::png ? "png" : "jpeg");
    if (format == FrameExportFormat::jpeg)
        writer.setQuality(static_cast<int>(rawValue(jpegQuality)));
    if (!writer.write(image)) {
        file.cancelWriting();
        return writer.errorString().toStdString();
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

} // namespace orvan::FrameExporter
