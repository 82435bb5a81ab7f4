#pragma once

#include <filesystem>
#include <string_view>

namespace orvan::MediaReferenceList {

// Why such a file is not played, for the user.
inline constexpr std::string_view reason = "a list of other files, not a media file";

// Whether the file begins as a playlist or an edit list does (text naming
// other files for a player to open in its place), whatever its name says.
// The engine refuses to follow such a list; this tells the user why the
// file did not play. Reads only the first bytes.
bool describes(const std::filesystem::path& file);

} // namespace orvan::MediaReferenceList
