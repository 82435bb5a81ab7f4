/*
 * Works out the program's folders from the executable's place, the environment and Qt's standard
 * paths. The state folder is the base of the logs folder, and the executable's folder that of the
 * resources. These functions only compute paths; provideRuntimeDirectory alone creates a folder
 * and changes the environment.
 */
#include "Platform/Files/Locations.hpp"

#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvan::Locations {
namespace {

// A folder (not a link to one) that this user owns and no one else may
// enter; a folder of ours that others could enter is closed first.
bool isPrivateDirectory(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    // The mask 077 picks the rights of group and others: 0755 leaves 055, so the folder is set to
    // 0700, while 0700 leaves 0 and needs no change.
    return (status.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

} // namespace

std::filesystem::path executableDirectory()
{
    std::error_code error;
    // The link gives the executable's real path, however the program was started.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

std::filesystem::path resourceDirectory()
{
    // An executable in /opt/player/bin leads to /opt/player/share/orvan.
    return executableDirectory().parent_path() / "share" / "orvan";
}

namespace {

std::filesystem::path homeDirectory()
{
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

std::optional<std::filesystem::path> provideRuntimeDirectory()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::nullopt;
    std::string base = "/tmp";
    if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary == '/')
        base = temporary;
    std::string path = base + "/runtime-" + std::to_string(::geteuid());
    // A folder that already exists is accepted only after the ownership and rights check; user
    // 1000 gets /tmp/runtime-1000 when TMPDIR is not an absolute path.
    const bool usable = (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && isPrivateDirectory(path);
    if (!usable) {
        // mkdtemp writes the chosen name over the X characters, so path holds the real folder
        // afterwards.
        path = base + "/orvan-runtime-XXXXXX";
        if (!::mkdtemp(path.data()))
            return std::nullopt;
    }
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    return std::filesystem::path(path);
}

} // namespace orvan::Locations
