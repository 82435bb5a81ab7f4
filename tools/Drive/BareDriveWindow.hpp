#pragma once

#include "DriveWindow.hpp"

#include <string>
#include <variant>

namespace orvan::tools {

// A player window of the driver's own round a playback controller of its
// own, shown at the size: the video fills it, and its edges resize it as the
// player's do, in the shape the driver gives them; sound goes to no output
// device. It opens a file paused, at its start, and leaves showing the first
// picture to the driver. What could not be made, when it could not.
std::variant<DriveWindow, std::string> makeBareDriveWindow(int width, int height);

} // namespace orvan::tools
