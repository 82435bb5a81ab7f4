#pragma once

#include "Media/Persistence/SavedMediaState.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The three stored JSON documents: a file's resume state, the last session and
// the recent documents. Written compact; read strictly in types (a wrong type
// or a missing required key makes the document unreadable: none) and
// forgivingly in values, since the files may have been edited by hand:
// - a position that is not finite or below 0 reads as 0, a preferred speed
//   that is not finite or not above 0 as 1;
// - a track id that is not a whole number within the 64-bit range reads as
//   none;
// - only local file URLs are kept: another scheme is dropped from the attached
//   subtitles and the recent documents, and a session of one is no session,
//   so nothing stored can point the player at the network.
namespace orvan::PersistenceDocuments {

// None when a number is not finite: JSON has no text for it, and the
// document is then not written at all.
std::optional<std::string> encode(const SavedMediaState& state);
std::optional<std::string> encode(const SavedMediaSession& session);
std::optional<std::string> encodeRecentDocuments(const std::vector<std::filesystem::path>& urls);

std::optional<SavedMediaState> decodeMediaState(std::string_view document);
std::optional<SavedMediaSession> decodeMediaSession(std::string_view document);
std::optional<std::vector<std::filesystem::path>> decodeRecentDocuments(std::string_view document);

} // namespace orvan::PersistenceDocuments
