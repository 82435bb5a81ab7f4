/*
 * Chooses the platform Qt starts on and reports a failed start in one line. select() works through
 * the environment variable, which Qt reads when the application object is made. StartGuard then
 * routes Qt's messages to startMessage(), which remembers the latest warning and gives it as the
 * reason if a fatal message follows. canShowPlayer() checks afterwards what a successful start
 * does not prove.
 */
#include "Platform/Display/DisplayPlatform.hpp"

#include "Platform/Display/X11Display.hpp"
#include "Platform/Log.hpp"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace orvan::DisplayPlatform {

namespace {

constexpr const char* platformVariable = "QT_QPA_PLATFORM";

std::string chosenPlatform()
{
    const char* value = std::getenv(platformVariable);
    return value ? value : "";
}

// What the platform layer said last before it gave up: the reason the one
// line gives.
std::mutex startMessagesMutex;
// Guarded by startMessagesMutex, as Qt may call the message handler from different threads.
std::string lastStartWarning;

void writeCannotStart(const std::string& reason)
{
    Log::writeLine(
        "Orvan cannot start on the display platform “" + chosenPlatform() + "” (" + platformVariable + "): " + reason);
}

void startMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::string message = text.toStdString();
    if (type != QtFatalMsg) {
        const std::string_view category = context.category ? context.category : "default";
        Log::debug("Qt: " + (category == "default" ? message : std::string(category) + ": " + message));
        std::lock_guard lock(startMessagesMutex);
        // Debug and info messages do not replace the remembered reason.
        if (type != QtDebugMsg && type != QtInfoMsg)
            lastStartWarning = message;
        return;
    }
    std::string reason;
    {
        std::lock_guard lock(startMessagesMutex);
        // With no earlier warning, the first line of the fatal message is the reason.
        reason = lastStartWarning.empty() ? message.substr(0, message.find('\n')) : lastStartWarning;
    }
    Log::debug("Qt: " + message);
    const bool ended = !reason.empty() && std::string_view(".!?").find(reason.back()) != std::string_view::npos;
    writeCannotStart(ended ? reason : reason + ".");
    // Returning from a fatal message would let Qt abort the process. _Exit ends it with status 1
    // and runs no destructors or exit handlers.
    std::_Exit(1);
}

} // namespace

bool select()
{
    const std::string chosen = chosenPlatform();
    // Another platform, such as "wayland", is left as chosen; an empty value or one starting with
    // "xcb" goes on to the X11 check.
    if (!chosen.empty() && chosen.rfind("xcb", 0) != 0)
        return true;
    ::setenv(platformVariable, "xcb", 1);
    if (const auto reason = X11Display::unreachableReason()) {
        Log::writeLine("Orvan needs an X11 display, and " + *reason + ".");
        return false;
    }
    return true;
}

StartGuard::StartGuard()
    : previous_(qInstallMessageHandler(&startMessage))
{
}

StartGuard::~StartGuard() { qInstallMessageHandler(previous_); }

bool StartGuard::canShowPlayer() const
{
    if (!QGuiApplication::primaryScreen()) {
        writeCannotStart("it has no screen.");
        return false;
    }
    // Creating a context needs no window, so this can run before one is shown.
    QOpenGLContext context;
    if (!context.create()) {
        writeCannotStart("it offers no OpenGL.");
        return false;
    }
    return true;
}

} // namespace orvan::DisplayPlatform
