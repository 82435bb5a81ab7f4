#pragma once

#include <string>

class QWidget;

namespace orvan {

// A warning with an OK button: over the window, which goes on meanwhile, or
// on its own, waiting for the answer, when there is no window.
void showWarningAlert(QWidget* window, const std::string& message, const std::string& informativeText);

} // namespace orvan
