/*
 * Fills the environment with the real services; the date and the folder stay functions, so they
 * are looked up at each call, while the clock is pointed to and not owned.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTraceEnvironment.hpp"

#include "Platform/Files/Locations.hpp"

#include <QDateTime>

namespace orvan {

PlaybackTraceEnvironment PlaybackTraceEnvironment::system()
{
    PlaybackTraceEnvironment environment;
    environment.uptime = &SystemClock::shared();
    environment.localNow = [] { return QDateTime::currentDateTime(); };
    environment.defaultFolder = [] { return Locations::logsDirectory(); };
    environment.reveal = std::make_shared<DesktopFileReveal>();
    environment.display = std::make_shared<PrimaryScreenRefreshRate>();
    return environment;
}

} // namespace orvan
