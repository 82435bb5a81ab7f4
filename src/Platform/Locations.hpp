#pragma once

#include <filesystem>

namespace orvan::Locations {

// The folder of the running executable.
std::filesystem::path executableDirectory();

// The program's read-only resources (AppPolicy.json, Info.json, …):
// <prefix>/share/orvan beside <prefix>/bin, in the build tree as installed.
std::filesystem::path resourceDirectory();

// $XDG_STATE_HOME/Orvan, or ~/.local/state/Orvan when the variable is unset,
// empty or relative.
std::filesystem::path stateDirectory();

// Where trace files go: "Logs" inside the state folder.
std::filesystem::path logsDirectory();

// The user's desktop folder.
std::filesystem::path desktopDirectory();

} // namespace orvan::Locations
