/*
 * Turns the command line into one LaunchArguments value and holds the help and version texts.
 * read() makes a single pass from left to right; help or version ends it at once, while an unknown
 * option is only noted and the pass goes on.
 */
#include "Application/Shell/LaunchArguments.hpp"

namespace orvan {

namespace {

LaunchArguments only(LaunchArguments::Request request)
{
    LaunchArguments arguments;
    arguments.request = request;
    return arguments;
}

} // namespace

// Help and version win even after an unknown option: {"--bad", "-h"} asks for help, {"--bad",
// "a.mp4"} is a usage error, and {"--", "-h"} names a file "-h".
LaunchArguments LaunchArguments::read(const std::vector<std::string>& arguments)
{
    LaunchArguments result;
    bool optionsEnded = false;
    for (const auto& argument : arguments) {
        // A lone "-" is a name like any other.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (!result.file)
                result.file = argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            return only(Request::help);
        } else if (argument == "--version") {
            return only(Request::version);
        } else if (result.error.empty()) {
            // The first unknown option gives the message; later ones are passed over.
            result.request = Request::usageError;
            result.error = "unknown option “" + argument + "”";
        }
    }
    // A file may have been taken before or after the bad option; a usage error carries none.
    if (result.request == Request::usageError)
        result.file.reset();
    return result;
}

// The statuses listed here repeat the values of LaunchExit, so the two have to change together.
std::string launchUsage()
{
    return "usage: orvan [--help | --version] [--] [FILE]\n"
           "Plays FILE, a video or sound file, in a window; without FILE the window opens empty.\n"
           "Of several files the first plays. An argument after -- is a file, even when it\n"
           "begins with a dash. With Orvan already running, FILE plays there and this\n"
           "launch ends (without FILE the running player comes forward).\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and exit\n"
           "Exit status:\n"
           "  0  the player ended (window closed, Quit, SIGTERM), or the running player took FILE\n"
           "  1  there is no display to show the window on\n"
           "  2  an option is unknown, or FILE cannot be played (an alert says why)\n";
}

std::string launchVersion() { return "Orvan " ORVAN_VERSION "\n"; }

} // namespace orvan
