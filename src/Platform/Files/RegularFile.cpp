/*
 * Reads and replaces whole files, so callers never get part of a content. Reading collects blocks
 * from one descriptor until the end of the file; replacing goes through QSaveFile, and the target
 * changes only at the final commit.
 */
#include "Platform/Files/RegularFile.hpp"

#include "Platform/Files/FileDescriptor.hpp"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace orvan::RegularFile {

std::optional<std::string> read(const std::filesystem::path& path)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can reject it.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen())
        return std::nullopt;
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof(buffer));
        // Zero means the end, so an empty file gives an empty string, not none.
        if (count == 0)
            return content;
        if (count > 0)
            content.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            return std::nullopt;
    }
}

bool replace(const std::filesystem::path& path, std::string_view bytes)
{
    const QString name = QFile::decodeName(path.c_str());
    if (!QDir().mkpath(QFile::decodeName(path.parent_path().c_str())))
        return false;
    QSaveFile file(name);
    // Never write through to the target: half a document is worse than the
    // old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure, and the temporary file is dropped.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orvan::RegularFile
