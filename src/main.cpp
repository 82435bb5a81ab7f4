#include "Application/PlaybackComposition.hpp"
#include "Application/Shell/AppDelegate.hpp"
#include "Application/Shell/LaunchArguments.hpp"
#include "Application/Shell/PlayerApplication.hpp"
#include "Platform/Desktop/SingleInstance.hpp"
#include "Platform/Display/DisplayPlatform.hpp"
#include "Platform/Files/Locations.hpp"
#include "Platform/Log.hpp"
#include "Platform/ProcessMemory.hpp"
#include "Platform/SystemLibraryLog.hpp"
#include "Platform/TerminationSignals.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <iostream>
#include <optional>

namespace {

// Before any library starts: the program's log level, the allocator's
// handling of large blocks, a runtime folder where the session gives none,
// and the sound libraries' own messages into the log.
void prepareSurroundings()
{
    using namespace orvan;
    Log::setDebugEnabled(Log::debugEnabledByEnvironment());
    ProcessMemory::returnLargeBlocksOnFree();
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
    PlayerApplication application(applicationArgc, argv);
    if (!platformStart->canShowPlayer())
        return static_cast<int>(LaunchExit::noDisplay);
    platformStart.reset();
    QCoreApplication::setOrganizationName("Orvan");
    QCoreApplication::setApplicationName("Orvan");
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    // Another instance already running takes the file and this one ends.
    std::unique_ptr<AppDelegate> delegate;
    SingleInstance instance({
        [&](const std::vector<std::filesystem::path>& files) {
            if (delegate)
                delegate->openURLs(files);
        },
        [&] {
            if (delegate)
                delegate->applicationShouldHandleReopen();
        },
    });
    std::vector<std::filesystem::path> files;
    if (arguments.file)
        files.push_back(*arguments.file);
    if (instance.claim(files) == SingleInstance::Outcome::handedOver)
        return static_cast<int>(LaunchExit::closed);

    std::weak_ptr<PlayerWindowController> player;
    auto environment = AppDelegate::Environment::standard([&] {
        auto made = PlaybackComposition::makePlayer();
        player = made;
        return made;
    });
    environment.startLaunchTrace = PlaybackComposition::startLaunchTrace;
    delegate = std::make_unique<AppDelegate>(std::move(environment));
    delegate->connect(application);
    // Quit, the last window, SIGTERM and SIGINT, and the session's logout
    // all end the program through the delegate, which saves first.
    const TerminationSignals terminationSignals([&](int) { delegate->terminate(); });

    // The command line is the request that comes before the launch; the
    // launch runs as the main loop starts.
    delegate->openURLs(files);
    QTimer::singleShot(0, &application, [&] { delegate->applicationDidFinishLaunching(); });
    const int status = application.exec();
    delegate->terminate();
    const bool failedOpen = [&] {
        const auto made = player.lock();
        return made && made->closedAfterFailedOpen();
    }();
    delegate.reset();
    if (failedOpen)
        return static_cast<int>(LaunchExit::unplayable);
    return status;
}
