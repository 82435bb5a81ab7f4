#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace orvan {

// The panel that asks for subtitle files to attach: several existing files,
// no folders, offered by the given extensions in any case. Drawn by Qt
// itself, the same on every desktop. Main thread only.
namespace SubtitleFilePanel {

// The panel, not yet shown.
std::unique_ptr<QFileDialog> make(QWidget* parent, const std::vector<std::string>& extensions);
// Shown modally: the files chosen, none when it was cancelled.
std::optional<std::vector<std::filesystem::path>> choose(QWidget* parent, const std::vector<std::string>& extensions);

} // namespace SubtitleFilePanel

} // namespace orvan
