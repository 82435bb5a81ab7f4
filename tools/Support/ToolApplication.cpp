#include "ToolApplication.hpp"

#include "Platform/Files/Locations.hpp"
#include "Platform/Log.hpp"
#include "Platform/SystemLibraryLog.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <clocale>

namespace orvan::tools {

int runToolApplication(int& argc, char** argv, const std::function<int()>& work)
{
    // As the player starts: standard error carries the tool's own messages,
    // and what the system's libraries say goes to the debug log.
    Log::setDebugEnabled(Log::debugEnabledByEnvironment());
    Locations::provideRuntimeDirectory();
    SystemLibraryLog::route();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    return work();
}

} // namespace orvan::tools
