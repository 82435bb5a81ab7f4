#pragma once

#include <filesystem>
#include <optional>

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

// Gives the process a private runtime folder when XDG_RUNTIME_DIR is unset
// or empty, as a desktop session would have: "runtime-<uid>" in the
// temporary folder, made or taken when it is a folder of this user's that no
// one else may enter, else a fresh one beside it; XDG_RUNTIME_DIR then names
// it. Call it before any library reads the variable. The folder set, or none
// when the variable was set already or no folder could be made.
std::optional<std::filesystem::path> provideRuntimeDirectory();

// The user's desktop folder.
std::filesystem::path desktopDirectory();

} // namespace orvan::Locations
