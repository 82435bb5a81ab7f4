#include "Application/BasicPlayerWindow.hpp"
#include "Application/PlaybackComposition.hpp"
#include "Platform/Locations.hpp"
#include "Platform/Log.hpp"
#include "Platform/SystemLibraryLog.hpp"
#include "Platform/X11Display.hpp"
#include "Policy/AppPolicyLoader.hpp"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<std::string_view> environmentValue(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string_view(value);
}

// The window placement the player needs works on X11, so X11 it is (through
// XWayland on a Wayland session) unless the user chose a platform. Without an
// X11 display Qt's platform layer would abort; one line says why instead.
bool selectX11Platform()
{
    const auto chosen = environmentValue("QT_QPA_PLATFORM");
    if (chosen && !chosen->empty() && chosen->rfind("xcb", 0) != 0)
        return true;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (const auto reason = orvan::X11Display::unreachableReason()) {
        orvan::Log::writeLine("Orvan needs an X11 display, and " + *reason + ".");
        return false;
    }
    return true;
}

// Before any library starts: the program's log level, a runtime folder where
// the session gives none, and the sound libraries' own messages into the log.
void prepareSurroundings()
{
    using namespace orvan;
    Log::setDebugEnabled(Log::debugEnabledByEnvironment());
    if (const auto runtime = Locations::provideRuntimeDirectory())
        Log::debug("XDG_RUNTIME_DIR was not set; using " + runtime->string() + ".");
    SystemLibraryLog::route();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace orvan;

    if (!selectX11Platform())
        return 1;
    prepareSurroundings();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Orvan");
    QCoreApplication::setApplicationName("Orvan");
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    // The policy loads first: when its manual trace switch is on, that load
    // already opens a session and the launch trace is not used.
    AppPolicy::startWatchingBundledFile();
    PlaybackComposition::startLaunchTrace();

    // The first file given is the one that plays.
    BasicPlayerWindow window(PlaybackComposition::compose);
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        window.open(arguments.at(1).toStdString());
    const int status = application.exec();
    PlaybackComposition::stopTrace();
    return status;
}
