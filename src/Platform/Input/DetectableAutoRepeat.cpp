#include "Platform/Input/DetectableAutoRepeat.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// After Qt's headers: Xlib's macros would clash with their names.
#include <X11/XKBlib.h>

namespace orvan::DetectableAutoRepeat {

bool enable()
{
    // The offscreen platform may hold an X connection too, but reads no
    // key events from it.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    Bool supported = False;
    const Bool granted = XkbSetDetectableAutoRepeat(display, True, &supported);
    XFlush(display);
    return granted && supported;
}

} // namespace orvan::DetectableAutoRepeat
