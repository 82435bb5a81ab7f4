#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The statuses the program ends with.
enum class LaunchExit : int {
    closed = 0, // the player ended, handed its file to the running one, or help and version were printed
    noDisplay = 1, // no display to show the window on
    usage = 2, // a command line the program does not understand
    unplayable = 2, // the file could not be played, and with it the window closed
};

// What the command line asks of the program: to play a file (or open the
// empty window), to print its help or its version, or something it does not
// understand. Options come before `--`; everything else names a file.
struct LaunchArguments {
    enum class Request { open,
        help,
        version,
        usageError };

    Request request = Request::open;
    // The file to play. Of several, the first plays and the others are
    // dropped, as for any request to open files.
    std::optional<std::filesystem::path> file;
    // What is wrong with the command line, for a usage error.
    std::string error;

    // The arguments after the program's name.
    static LaunchArguments read(const std::vector<std::string>& arguments);
    bool operator==(const LaunchArguments&) const = default;
};

// The help text: how to call the program, its options and exit statuses.
std::string launchUsage();
// "Orvan" and the version, for --version.
std::string launchVersion();

} // namespace orvan
