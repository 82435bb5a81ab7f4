#include "Application/BasicPlayerWindow.hpp"
#include "Application/LaunchArguments.hpp"
#include "Application/PlaybackComposition.hpp"
#include "Platform/DisplayPlatform.hpp"
#include "Platform/Locations.hpp"
#include "Platform/Log.hpp"
#include "Platform/SystemLibraryLog.hpp"
#include "Policy/AppPolicyLoader.hpp"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <iostream>
#include <optional>

namespace {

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

// A command line that asks for no window is answered at once, display or not.
std::optional<orvan::LaunchExit> answerWithoutWindow(const orvan::LaunchArguments& arguments)
{
    using namespace orvan;
    switch (arguments.request) {
    case LaunchArguments::Request::help:
        std::cout << launchUsage();
        return LaunchExit::closed;
    case LaunchArguments::Request::version:
        std::cout << launchVersion();
        return LaunchExit::closed;
    case LaunchArguments::Request::usageError:
        std::cerr << "orvan: " << arguments.error << "\n"
                  << launchUsage();
        return LaunchExit::usage;
    case LaunchArguments::Request::open:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace orvan;

    const auto arguments = LaunchArguments::read({ argv + (argc > 0 ? 1 : 0), argv + argc });
    if (const auto exit = answerWithoutWindow(arguments))
        return static_cast<int>(*exit);
    if (!DisplayPlatform::select())
        return static_cast<int>(LaunchExit::noDisplay);
    prepareSurroundings();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The command line is the program's own: Qt's options would otherwise
    // take file names that look like them.
    int applicationArgc = argc > 0 ? 1 : 0;
    std::optional<DisplayPlatform::StartGuard> platformStart(std::in_place);
    QApplication application(applicationArgc, argv);
    if (!platformStart->canShowPlayer())
        return static_cast<int>(LaunchExit::noDisplay);
    platformStart.reset();
    QCoreApplication::setOrganizationName("Orvan");
    QCoreApplication::setApplicationName("Orvan");
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    // The policy loads first: when its manual trace switch is on, that load
    // already opens a session and the launch trace is not used.
    AppPolicy::startWatchingBundledFile();
    PlaybackComposition::startLaunchTrace();

    BasicPlayerWindow window(PlaybackComposition::compose);
    window.show();
    // The file opens once the main loop runs, so that a window closed by a
    // failed open ends the program as any last window closed does.
    if (arguments.file)
        QTimer::singleShot(0, &window, [&] { window.open(*arguments.file); });
    const int status = application.exec();
    PlaybackComposition::stopTrace();
    if (window.closedAfterFailedOpen())
        return static_cast<int>(LaunchExit::unplayable);
    return status;
}
