#pragma once

class QFileDialog;
class QWidget;

namespace orvan {

// Places a row of controls below a file panel's own controls, lined up with
// the panel's layout margins. Main thread only.
namespace FilePanelAccessoryLayout {

inline constexpr int verticalMargin = 6;
inline constexpr int fallbackHorizontalMargin = 20;

// The content at its size hint, inset by the fallback margins, in a container
// as large as the content plus the margins, stretching in width only.
void install(QWidget& content, QWidget& container);
// Moves the content to the panel's left layout margin and sizes the container
// to the content between the panel's margins, when those margins are usable
// (8 to 40 each, at most 2 apart); otherwise the fallback stays.
void matchPanelHorizontalMargins(QFileDialog& panel, QWidget& content, QWidget& container);
// Adds the container as a row of its own across the panel's layout.
void attach(QFileDialog& panel, QWidget& container);

} // namespace FilePanelAccessoryLayout

} // namespace orvan
