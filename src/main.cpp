#include "Application/BasicPlayerWindow.hpp"
#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Policy/AppPolicyLoader.hpp"
#include "Rendering/MPVScrubCache.hpp"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

std::optional<std::string_view> environmentValue(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string_view(value);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace orvan;

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Orvan");
    QCoreApplication::setApplicationName("Orvan");
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    // The policy loads first: when its manual trace switch is on, that load
    // already opens a session and the launch trace is not used.
    AppPolicy::startWatchingBundledFile();
    PlaybackTrace::shared().startLaunchTraceIfRequested(
        environmentValue(PlaybackTrace::launchTraceVariable), MPVScrubCache::isAvailable());

    // The first file given is the one that plays.
    BasicPlayerWindow window;
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        window.open(arguments.at(1).toStdString());
    const int status = application.exec();
    PlaybackTrace::shared().stop(false);
    return status;
}
