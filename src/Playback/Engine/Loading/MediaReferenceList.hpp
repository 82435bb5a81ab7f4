#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::MediaReferenceList {

// Why such a file is not played, for the user.
inline constexpr std::string_view reason = "a list of other files, not a media file";

// Whether the file begins as a playlist or an edit list does (text naming
// other files or addresses for a player to open in its place), whatever its
// name says: a list with a heading the engine knows (M3U, PLS, a reference
// file, the engine's own edit list, an FFmpeg concatenation script) or
// lines of text that are each a path or an address. Reads only the first
// few kilobytes.
bool describes(const std::filesystem::path& file);

// The same judgement of a file's first bytes.
bool describesText(std::string_view start);

// Whether the text begins with a scheme ("http", "av", "file": a letter,
// then letters, digits, "+", "-" or ".") right before the separator.
bool startsWithScheme(std::string_view text, std::string_view separator);

} // namespace orvan::MediaReferenceList
