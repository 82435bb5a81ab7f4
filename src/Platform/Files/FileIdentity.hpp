#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvan {

// What names a file on its volume whatever it is called: the volume, the
// inode and, where the file system records it, the moment the file was born.
// A rename or a move within the volume keeps it; a copy gets another, and so
// does a file made later at the place of a deleted one, which may be given the
// same inode again (only the birth time tells the two apart).
//
// Size and modification time stay out: a file still being written must keep
// its identity.
struct FileIdentity {
    // The file system's id (statfs f_fsid), or the device number where the
    // file system reports no id. The device number alone changes when a
    // removable or btrfs volume is mounted again.
    std::string volume;
    std::uint64_t inode = 0;
    struct BirthTime {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        bool operator==(const BirthTime&) const = default;
    };
    std::optional<BirthTime> birthTime;

    // The identity of the file a path leads to (symbolic links followed);
    // none when the file cannot be examined, for one because it is gone.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);

    // One line of text holding all of the above, the same for the same file.
    std::string text() const;

    bool operator==(const FileIdentity&) const = default;
};

} // namespace orvan
