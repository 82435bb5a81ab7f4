#pragma once

#include <QtGlobal>

namespace orvan::DisplayPlatform {

// The window placement the player needs works on X11, so X11 it is (through
// XWayland on a Wayland session) unless the user chose another platform in
// QT_QPA_PLATFORM. False, after one line on standard error, when X11 is the
// platform and no X11 display answers. Call before the application object
// exists.
bool select();

// While it lives, Qt's platform layer starting (the application object being
// made) cannot abort the process: what Qt says meanwhile goes to the debug
// log, and a platform that does not start, for want of its plugin or of a
// display, ends the program with one line on standard error and status 1.
class StartGuard final {
public:
    StartGuard();
    ~StartGuard();

    // Once the application object exists: whether its platform can show the
    // player, on a screen and through OpenGL. False after one line on
    // standard error when it cannot (as a frame buffer or a remote desktop
    // platform may not).
    bool canShowPlayer() const;
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;

private:
    QtMessageHandler previous_;
};

} // namespace orvan::DisplayPlatform
