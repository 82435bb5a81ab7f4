#pragma once

#include <optional>
#include <string>

namespace orvan::X11Display {

// The player draws through X11 (XWayland on a Wayland session). Why no X11
// display answers, as the end of a sentence ("DISPLAY is not set"), or none
// when one does. Asked before the application object exists, whose platform
// layer would abort the process instead.
std::optional<std::string> unreachableReason();

} // namespace orvan::X11Display
