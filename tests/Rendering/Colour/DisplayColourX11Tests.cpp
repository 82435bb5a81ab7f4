// The display profile as an X11 session publishes it on the root window.
#include "ColourProfileTestSupport.hpp"
#include "Platform/Display/DisplayColour.hpp"
#include "Platform/Display/Displays.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvan {
namespace {

// Holds an ICC profile on the root window for as long as the object lives. The constructor finds
// Qt's X11 connection, interns the property name for screen 0 and writes the bytes; the destructor
// deletes the property again, so a later test starts without it.
class RootWindowProfile final {
public:
    explicit RootWindowProfile(const std::vector<std::uint8_t>& bytes)
    {
        // The native interface is null when Qt does not run on X11. The connection then stays
        // null, isSet() answers false and the test stops at its assertion.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_)
            return;
        const std::string name = DisplayColour::profilePropertyName(0);
        // XCB allocates replies with malloc and leaves them to the caller, hence std::free as the
        // deleter.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
            &std::free);
        atom_ = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Format 8 makes the length a count of bytes, and replace mode discards an earlier value.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom_, XCB_ATOM_CARDINAL, 8,
            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        syncWithServer();
    }
    ~RootWindowProfile()
    {
        if (connection_ && atom_ != XCB_ATOM_NONE) {
            xcb_delete_property(connection_, root_, atom_);
            syncWithServer();
        }
    }
    bool isSet() const { return connection_ && atom_ != XCB_ATOM_NONE; }

private:
    // A round trip, so the server has the change before it is read back.
    void syncWithServer() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // Borrowed from Qt, so it is never closed here.
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    xcb_window_t root_ = 0;
};

TEST(DisplayColourX11, ReadsTheProfileTheSessionPublishes)
{
    EXPECT_FALSE(DisplayColour::read(0).iccProfile) << "Xvfb publishes none by itself";
    const auto bytes = test::displayP3ProfileBytes();
    // Stays in scope to the end of the test, because describe() below reads the property again.
    RootWindowProfile published(bytes);
    ASSERT_TRUE(published.isSet());
    const auto reading = DisplayColour::read(0);
    ASSERT_TRUE(reading.iccProfile);
    EXPECT_EQ(*reading.iccProfile, bytes);
    EXPECT_EQ(reading.maximumPotentialExtendedRange, 1.0);
    EXPECT_EQ(reading.maximumExtendedRange, 1.0);
    EXPECT_FALSE(DisplayColour::read(1).iccProfile) << "another screen's property";

    const auto screen = SystemDisplays().describe(QGuiApplication::primaryScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->iccProfile, bytes);
    EXPECT_EQ(screen->name, QGuiApplication::primaryScreen()->name().toStdString());
    EXPECT_GT(screen->geometry.width, 0);
    const auto* primary = QGuiApplication::primaryScreen();
    // The id must follow from these four strings alone.
    EXPECT_EQ(SystemDisplays::stableId(screen->name, primary->manufacturer().toStdString(),
                  primary->model().toStdString(), primary->serialNumber().toStdString()),
        screen->id);
}

} // namespace
} // namespace orvan
