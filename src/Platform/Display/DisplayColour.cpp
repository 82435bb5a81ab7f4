/*
 * Reads the ICC profile published on the X11 root window, over the connection Qt already holds.
 * read() takes that connection, looks up the atom of the screen's property and fetches its bytes.
 * A step that fails leaves iccProfile absent, so callers see a missing profile and no error.
 */
#include "Platform/Display/DisplayColour.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvan::DisplayColour {

namespace {

// A profile is a few kilobytes to a few megabytes; anything beyond this is
// not a profile we would use.
constexpr std::uint32_t maximumProfileWords = 16u * 1024u * 1024u / 4u;

// xcb allocates replies with malloc and leaves them to the caller to free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<xcb_atom_t> existingAtom(xcb_connection_t* connection, const std::string& name)
{
    // The 1 asks for an existing atom only, so a profile nobody published does not create its name
    // on the server.
    const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    if (!reply || reply->atom == XCB_ATOM_NONE)
        return std::nullopt;
    return reply->atom;
}

std::optional<std::vector<std::uint8_t>> rootProperty(xcb_connection_t* connection, xcb_atom_t atom)
{
    const auto* setup = xcb_get_setup(connection);
    if (!setup)
        return std::nullopt;
    // The first root serves for every index, since the property name already tells the screens
    // apart.
    const auto roots = xcb_setup_roots_iterator(setup);
    if (roots.rem == 0 || !roots.data)
        return std::nullopt;
    // The length is counted in 32-bit words, hence the division by 4 in the limit: 4194304 words
    // are 16 MiB.
    const auto cookie = xcb_get_property(connection, 0, roots.data->root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0,
        maximumProfileWords);
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // Bytes left over mean the property exceeds the limit; it is refused rather than cut short.
    // Format 8 makes the value length below a count of bytes.
    if (!reply || reply->format != 8 || reply->bytes_after != 0)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

} // namespace

std::string profilePropertyName(int screenIndex)
{
    // Index 0 has no suffix and index 1 gives "_ICC_PROFILE_1".
    if (screenIndex <= 0)
        return "_ICC_PROFILE";
    return "_ICC_PROFILE_" + std::to_string(screenIndex);
}

DisplayColourReading read(int screenIndex)
{
    DisplayColourReading reading;
    auto* x11 = connection();
    if (!x11 || xcb_connection_has_error(x11) != 0)
        return reading;
    if (const auto atom = existingAtom(x11, profilePropertyName(screenIndex)))
        reading.iccProfile = rootProperty(x11, *atom);
    return reading;
}

} // namespace orvan::DisplayColour
