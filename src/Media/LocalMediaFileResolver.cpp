/*
 * Turns a path into an absolute path of a regular file that could be opened for reading, or into a
 * failure with a sentence for the user. The checks run from the name to the content: the entry
 * itself, its absolute or link-free name, its type, then a trial open. The helpers above the class
 * build the failures, and nothing is kept between calls.
 */
#include "Media/LocalMediaFileResolver.hpp"

#include "Platform/Files/FileIdentity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvan {

namespace {

LocalMediaFileResolutionFailure unreadable(std::string detail)
{
    return { LocalMediaFileResolutionError::unreadable, std::move(detail) };
}

// A link's target as the link names it, for the user.
std::string linkTarget(const std::filesystem::path& link)
{
    // Reads one link only, so in a chain this names the next link, not the final file. Empty when
    // the link cannot be read.
    std::error_code failure;
    const auto target = std::filesystem::read_symlink(link, failure);
    return failure ? std::string() : target.string();
}

LocalMediaFileResolutionFailure unresolvableLink(const std::filesystem::path& link, int error)
{
    if (error == ELOOP)
        return { LocalMediaFileResolutionError::alias, "The link leads back to itself." };
    const auto target = linkTarget(link);
    if (target.empty())
        return { LocalMediaFileResolutionError::alias, "Its target cannot be found." };
    return { LocalMediaFileResolutionError::alias, "Its target, “" + target + "”, cannot be found." };
}

// Tries a real open, since permission bits alone do not settle whether this process may read the
// file. The descriptor is closed at once; the result holds only for that moment.
std::optional<LocalMediaFileResolutionFailure> readFailure(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor >= 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    if (errno == EACCES || errno == EPERM)
        return unreadable("You do not have permission to read it.");
    return unreadable("It cannot be read: " + std::system_category().message(errno) + ".");
}

} // namespace

std::string_view message(LocalMediaFileResolutionError error)
{
    switch (error) {
    case LocalMediaFileResolutionError::alias:
        return "The alias could not be resolved.";
    case LocalMediaFileResolutionError::unreadable:
        break;
    }
    // Stands after the switch so that every path returns a sentence.
    return "The selected item is not a readable local file.";
}

std::string LocalMediaFileResolutionFailure::reason() const
{
    std::string text(message(error));
    // A folder gives "The selected item is not a readable local file. It is a folder."; an empty
    // detail adds no trailing space.
    if (!detail.empty())
        text += " " + detail;
    return text;
}

LocalMediaFileResolution LocalMediaFileResolver::resolve(const std::filesystem::path& path) const
{
    struct stat link { };
    // lstat looks at the link itself, so a link with a missing target gets past this point and is
    // reported as an alias, not as a path where nothing exists.
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == EACCES)
            return unreadable("You do not have permission to open its folder.");
        return unreadable("Nothing exists at this path.");
    }
    // A local file is named from the root: the playback opens nothing else,
    // and the name must not change with the program's working folder.
    std::error_code absolute;
    std::filesystem::path resolved = std::filesystem::absolute(path, absolute);
    if (absolute)
        return unreadable("Its folder cannot be found.");
    if (S_ISLNK(link.st_mode)) {
        std::error_code failure;
        // Replaces the absolute name with the target's, every link resolved. A path that is not
        // itself a link keeps its absolute name, even inside a linked folder.
        resolved = std::filesystem::canonical(path, failure);
        if (failure)
            return unresolvableLink(path, failure.value());
    }
    struct stat file { };
    if (::stat(resolved.c_str(), &file) != 0)
        return unresolvableLink(path, errno);
    if (S_ISDIR(file.st_mode))
        return unreadable("It is a folder.");
    // Must come before the trial open, which could block on a pipe that has no writer.
    if (!S_ISREG(file.st_mode))
        return unreadable("It is a device, a pipe or a socket, not a file.");
    if (auto failure = readFailure(resolved))
        return *failure;
    return resolved;
}

bool LocalMediaFileResolver::refersToSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const
{
    // Equal names match without touching the disk, even if the file is gone: "/a/./b" and "/a/b"
    // are the same.
    if (a.lexically_normal() == b.lexically_normal())
        return true;
    // The identity the resume states are kept under, so the two agree.
    const auto first = FileIdentity::of(a);
    const auto second = FileIdentity::of(b);
    // Without an identity for both paths the answer is no, so two missing files with different
    // names are not taken for one.
    return first && second && *first == *second;
}

} // namespace orvan
