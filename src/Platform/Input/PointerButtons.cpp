/*
 * Asks the X server for the pointer's state, waiting for its reply, and reduces it to whether one
 * of the first three buttons is down.
 */
#include "Platform/Input/PointerButtons.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace orvan::PointerButtons {

std::optional<bool> anyHeld()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    xcb_query_pointer_reply_t* reply
        = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    // Buttons 4 and 5 stay out, as X reports wheel turns through them.
    const std::uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    const bool held = (reply->mask & buttons) != 0;
    // The caller owns an xcb reply and must free it.
    std::free(reply);
    return held;
}

} // namespace orvan::PointerButtons
