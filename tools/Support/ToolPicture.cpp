/*
 * Puts pictures on disk and tests whether a folder takes new files. Both functions let mkstemp
 * create a uniquely named file in the folder itself, and both remove it again when it is not to
 * stay.
 */
#include "ToolPicture.hpp"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvan::tools {

bool writePNG(const QImage& picture, const std::filesystem::path& file)
{
    // Written beside its name and renamed onto it: a link of that name is
    // replaced, never written through, and no half-written picture is ever
    // found under the name.
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // The same folder keeps the rename within one file system. mkstemp replaces the six X in
    // place.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    // mkstemp gives access to the owner alone; the finished picture should be readable by others.
    bool written = ::fchmod(descriptor, 0644) == 0;
    QFile output;
    if (written && output.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        QImageWriter writer(&output, "png");
        written = writer.write(picture);
        output.close();
        // Closing flushes what is still buffered, so a full disk may show only here.
        written = written && output.error() == QFileDevice::NoError;
    } else {
        written = false;
        ::close(descriptor);
    }
    std::error_code failure;
    if (written)
        std::filesystem::rename(temporary, file, failure);
    if (!written || failure) {
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

std::optional<std::string> unwritableReason(const std::filesystem::path& folder)
{
    // Creating a real file also meets a read-only file system, which permission bits would not
    // show.
    std::string probe = (folder / ".orvan-probe.XXXXXX").string();
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0)
        return std::error_code(errno, std::generic_category()).message();
    ::close(descriptor);
    ::unlink(probe.c_str());
    return std::nullopt;
}

} // namespace orvan::tools
