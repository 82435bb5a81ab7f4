/*
 * Builds the paths of the program's folders from the running executable, the environment and Qt's
 * standard paths. No folder is created here, so a returned path may not exist yet.
 */
#include "Platform/Locations.hpp"

#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

namespace orvan::Locations {

std::filesystem::path executableDirectory()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the working directory stands in; failures land in the error
    // code instead of being thrown.
    if (error)
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

std::filesystem::path resourceDirectory()
{
    // An executable in /usr/bin gives /usr/share/orvan.
    return executableDirectory().parent_path() / "share" / "orvan";
}

namespace {

std::filesystem::path homeDirectory()
{
    // An empty HOME counts as unset, and Qt's lookup takes over.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString());
}

} // namespace

std::filesystem::path stateDirectory()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        std::filesystem::path path(state);
        if (path.is_absolute())
            return path / "Orvan";
    }
    return homeDirectory() / ".local" / "state" / "Orvan";
}

std::filesystem::path logsDirectory()
{
    return stateDirectory() / "Logs";
}

std::filesystem::path desktopDirectory()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
}

} // namespace orvan::Locations
