#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace orvan::test {

// Another process's windows on the X display, used as a user would: its
// alert (a shown top-level window that is transient for another one) gets
// the keyboard focus and a Return key; its main window gets keys and is
// asked to close, and tells its title and frame.
class ProgramAlert {
public:
    ProgramAlert()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
    }

    bool connected() const { return xcb_connection_has_error(connection_.get()) == 0; }

    // The alert window of the process, if one is shown now.
    std::optional<xcb_window_t> find(std::int64_t processId) { return shownWindow(processId, true); }

    // The process's main window (shown, top-level, transient for none), if
    // one is shown now.
    std::optional<xcb_window_t> mainWindow(std::int64_t processId) { return shownWindow(processId, false); }

    // The window's title (_NET_WM_NAME).
    std::string title(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_.get(),
                xcb_get_property(connection_.get(), 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
                nullptr),
            &std::free);
        if (!reply || reply->format != 8)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    // Where the window is on the screen: x, y, width, height.
    std::optional<std::array<int, 4>> frame(xcb_window_t window)
    {
        xcb_connection_t* connection = connection_.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0),
                nullptr),
            &std::free);
        if (!geometry || !origin)
            return std::nullopt;
        return std::array<int, 4> { origin->dst_x, origin->dst_y, geometry->width, geometry->height };
    }

    // Gives the window the keyboard focus and presses and releases Return in
    // it; false when the display has no Return key.
    bool pressReturn(xcb_window_t window)
    {
        xcb_set_input_focus(connection_.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        return sendKey(window, 0xff0d, true) && sendKey(window, 0xff0d, false); // XK_Return
    }

    // A press or a release of the key with the symbol, sent to the window;
    // false when the display has no such key.
    bool sendKey(xcb_window_t window, xcb_keysym_t symbol, bool press)
    {
        const auto code = keycode(symbol);
        if (!code)
            return false;
        xcb_connection_t* connection = connection_.get();
        xcb_key_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = *code;
        event.time = XCB_CURRENT_TIME;
        event.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        const std::uint32_t mask
            = press ? std::uint32_t { XCB_EVENT_MASK_KEY_PRESS } : std::uint32_t { XCB_EVENT_MASK_KEY_RELEASE };
        xcb_send_event(connection, 0, window, mask, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        return true;
    }

    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_.get());
    }

private:
    // A shown top-level window of the process, transient for another or not.
    std::optional<xcb_window_t> shownWindow(std::int64_t processId, bool transient)
    {
        xcb_connection_t* connection = connection_.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t processAtom = atom("_NET_WM_PID");
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
            const xcb_window_t window = children[index];
            if (isShown(window) && cardinal(window, processAtom, XCB_ATOM_CARDINAL) == processId
                && cardinal(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).has_value() == transient)
                return window;
        }
        return std::nullopt;
    }

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_.get(),
                xcb_intern_atom(connection_.get(), 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }

    bool isShown(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection_.get(), xcb_get_window_attributes(connection_.get(), window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The first 32-bit value of the window's property, if it has one.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        if (property == XCB_ATOM_NONE)
            return std::nullopt;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection_.get(), xcb_get_property(connection_.get(), 0, window, property, type, 0, 1), nullptr),
            &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }

    std::optional<xcb_keycode_t> keycode(xcb_keysym_t symbol)
    {
        xcb_connection_t* connection = connection_.get();
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(connection,
                xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr),
            &std::free);
        if (!mapping)
            return std::nullopt;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int column = 0; column < perCode; ++column) {
                if (symbols[code * perCode + column] == symbol)
                    return static_cast<xcb_keycode_t>(setup->min_keycode + code);
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
};

} // namespace orvan::test
