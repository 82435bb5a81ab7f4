/*
 * Builds an identity from what the file system reports about an opened file, not from its name.
 * The of function opens the path once, asks statx for inode and birth time, and lets volumeText
 * name the volume; text joins the parts. Without an inode there is no identity, while a missing
 * birth time just leaves that field empty.
 */
#include "Platform/Files/FileIdentity.hpp"

#include "Platform/Files/FileDescriptor.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace orvan {
namespace {

std::string volumeText(int descriptor, const struct statx& status)
{
    struct statfs fileSystem { };
    char text[64];
    if (::fstatfs(descriptor, &fileSystem) == 0) {
        int words[2] {};
        static_assert(sizeof(words) == sizeof(fileSystem.f_fsid));
        std::memcpy(words, &fileSystem.f_fsid, sizeof(words));
        // Two zero words count as no id, and the device number stands in: major 8, minor 1 gives
        // "dev 8:1".
        if (words[0] != 0 || words[1] != 0) {
            std::snprintf(text, sizeof(text), "fsid %08x%08x", static_cast<unsigned>(words[0]), static_cast<unsigned>(words[1]));
            return text;
        }
    }
    std::snprintf(text, sizeof(text), "dev %u:%u", status.stx_dev_major, status.stx_dev_minor);
    return text;
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path)
{
    // One descriptor for both questions, so they are asked of the same file;
    // O_PATH opens anything, a FIFO included, without reading or blocking.
    const FileDescriptor file(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!file.isOpen())
        return std::nullopt;
    struct statx status { };
    if (::statx(file.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_INO))
        return std::nullopt;
    FileIdentity identity;
    identity.volume = volumeText(file.get(), status);
    identity.inode = status.stx_ino;
    if (status.stx_mask & STATX_BTIME)
        identity.birthTime = BirthTime { status.stx_btime.tv_sec, status.stx_btime.tv_nsec };
    return identity;
}

std::string FileIdentity::text() const
{
    std::string result = volume + " inode " + std::to_string(inode);
    if (birthTime) {
        char born[48];
        // Nine padded digits keep the fraction true: 5 s and 42 ns give " born 5.000000042", not
        // "5.42".
        std::snprintf(born, sizeof(born), " born %lld.%09u", static_cast<long long>(birthTime->seconds), birthTime->nanoseconds);
        result += born;
    }
    return result;
}

} // namespace orvan
