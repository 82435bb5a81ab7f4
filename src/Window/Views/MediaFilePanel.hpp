#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace orvan {

// The Open panel: existing files, no folders, one or several, offered as
// media (the desktop's video and audio types and the given extensions), with
// subtitles when asked, and every file once "Allow All Files" is ticked.
// Drawn by Qt itself, the same on every desktop. Main thread only.
namespace MediaFilePanel {

struct Request {
    bool allowsMultipleSelection = false;
    // Declared as media besides the desktop's video and audio types.
    std::vector<std::string> extensions;
    bool includesSubtitles = false;

    bool operator==(const Request&) const = default;
};

// The panel, not yet shown.
std::unique_ptr<QFileDialog> make(QWidget* parent, const Request& request);
// Shown modally: the files chosen, none when it was cancelled.
std::optional<std::vector<std::filesystem::path>> choose(QWidget* parent, const Request& request);
// Any file panel, shown modally: the same.
std::optional<std::vector<std::filesystem::path>> run(QFileDialog& panel);

} // namespace MediaFilePanel

} // namespace orvan
