#pragma once

#include "Playback/Model/PlaybackState.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace orvan::tools {

// What the program's window shows of its tracks, for a request's line: the
// selected ids (null for none), whether subtitles show, the subtitle tracks'
// names in menu order and the status line's text (null while it shows none).
nlohmann::ordered_json trackReport(const PlaybackState& state, const std::optional<std::string>& status);

// The state lists a subtitle track added from the file, or from any file.
bool listsAddedFile(const PlaybackState& state, const std::optional<std::filesystem::path>& file);

// The bar's item of the menu with that title; none without one.
QAction* menuTitled(QMenuBar* bar, const std::string& title);

// The items of a shown menu: their titles, "✓ " before a checked one, a
// disabled one (a heading) in brackets; separators left out.
std::vector<std::string> menuItemLines(const QMenu& menu);

} // namespace orvan::tools
