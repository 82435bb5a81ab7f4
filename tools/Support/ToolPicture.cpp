#include "ToolPicture.hpp"

#include <QImage>
#include <QImageWriter>
#include <QString>

namespace orvan::tools {

bool writePNG(const QImage& picture, const std::filesystem::path& file)
{
    QImageWriter writer(QString::fromStdString(file.string()), "png");
    return writer.write(picture);
}

} // namespace orvan::tools
