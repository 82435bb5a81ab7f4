#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace orvan {

// Why a path handed to the player names no file it can read.
enum class LocalMediaFileResolutionError {
    alias, // a symbolic link whose target cannot be reached
    unreadable, // anything that is not a readable regular local file
};

// The sentence the open error alert shows for the error.
std::string_view message(LocalMediaFileResolutionError error);

struct LocalMediaFileResolutionFailure {
    LocalMediaFileResolutionError error = LocalMediaFileResolutionError::unreadable;
    // What exactly is wrong, in the user's words ("It is a folder.").
    std::string detail;

    // The error's message followed by the detail: the alert's reason line.
    std::string reason() const;
    bool operator==(const LocalMediaFileResolutionFailure&) const = default;
};

// The resolved file, or why there is none.
using LocalMediaFileResolution = std::variant<std::filesystem::path, LocalMediaFileResolutionFailure>;

// Turns a path the user handed over into a readable local file, following
// symbolic links, and tells whether two paths name one file.
class LocalMediaFileResolving {
public:
    virtual ~LocalMediaFileResolving() = default;
    virtual LocalMediaFileResolution resolve(const std::filesystem::path& path) const = 0;
    virtual bool refersToSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const = 0;
};

// The file system's answer; no state, free of side effects, callable from any
// thread.
class LocalMediaFileResolver final : public LocalMediaFileResolving {
public:
    LocalMediaFileResolution resolve(const std::filesystem::path& path) const override;
    bool refersToSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override;
};

} // namespace orvan
