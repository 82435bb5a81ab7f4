#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Local files written as URL text in stored documents ("file:///Movies/Clip%20One.mov").
namespace orvan::FileURL {

// The URL of an absolute path (a relative one is taken from the working
// folder). Every byte of the path other than letters, digits, "-", ".", "_",
// "~" and "/" is percent-encoded, so a name that is not UTF-8 comes back byte
// for byte and the text is always plain ASCII.
std::string text(const std::filesystem::path& path);

enum class Kind {
    // Not URL text at all: no scheme, a broken percent escape, a control
    // character, or a local path holding a zero byte.
    notAURL,
    // A URL, but of no local file: another scheme ("https:"), a file on
    // another host, or a relative file URL.
    otherScheme,
    localFile,
};

struct Reading {
    Kind kind = Kind::notAURL;
    // The local file's path, for a local file only.
    std::filesystem::path path;
};

// Reads URL text. A file URL's query and fragment are not part of its path.
Reading read(std::string_view text);

// The absolute path with "." and ".." taken out and no trailing slash;
// symbolic links stay as they are. Two paths name the same document when
// their standardized forms are equal.
std::filesystem::path standardized(const std::filesystem::path& path);

} // namespace orvan::FileURL
