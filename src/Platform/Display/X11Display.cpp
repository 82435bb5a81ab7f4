/*
 * Tests for a display by opening a trial connection and dropping it at once.
 */
#include "Platform/Display/X11Display.hpp"

#include <xcb/xcb.h>

#include <cstdlib>

namespace orvan::X11Display {

std::optional<std::string> unreachableReason()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // Needed after a failure too: xcb_connect returns an object even then.
    xcb_disconnect(connection);
    if (failed)
        return std::string("none answers at DISPLAY=") + name;
    return std::nullopt;
}

} // namespace orvan::X11Display
