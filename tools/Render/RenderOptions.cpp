/*
 * Turns the command line into a RenderOptions, or into no value with the reason in `error`. One
 * walk over the arguments checks each option as it is met and collects the rest as positional, and
 * only then are CLIP and OUTDIR looked at on disk. The number helpers write their target only on
 * success, so an option that is not given keeps its default from the struct. A request for help
 * also comes back as no value, with `error` set to the word "help", which main tells apart from a
 * mistake.
 */
#include "RenderSession.hpp"

#include "Shared/DecimalText.hpp"
#include "ToolArguments.hpp"

#include <system_error>
#include <vector>

namespace orvan::tools {

namespace {

bool parseNumber(const std::string& text, double& value)
{
    const auto number = DecimalText::number(text);
    if (number)
        value = *number;
    return number.has_value();
}

// Both bounds are inclusive; text outside them leaves `value` untouched, as unreadable text does.
bool parseCount(const std::string& text, int& value, int minimum, int maximum)
{
    const auto count = wholeNumber(text, minimum, maximum);
    if (count)
        value = *count;
    return count.has_value();
}

} // namespace

const char* RenderOptions::usage()
{
    return "usage: orvan-render CLIP OUTDIR [--frames N] [--mode step|play] [--start SECONDS]\n"
           "                    [--size WIDTHxHEIGHT] [--timeout SECONDS]\n"
           "Plays CLIP through the engine, the frame pipeline and a video view, writes the first N\n"
           "drawn frames to OUTDIR as serial-<publication serial>.png and the session's trace as\n"
           "OUTDIR/trace.jsonl. In step mode (the default) each frame from START is sought exactly\n"
           "and the engine's position is recorded for its publication; in play mode the clip plays\n"
           "and every new frame drawn is kept. A clip that ends before N frames gives what it has.\n"
           "Exit status:\n"
           "  0  the frames were written: N of them, or every frame up to the end of the clip\n"
           "  1  the arguments are wrong, CLIP is not a file or OUTDIR cannot be made\n"
           "  2  the engine, OpenGL or the video view could not be started\n"
           "  3  the engine could not load CLIP\n"
           "  4  the time limit (--timeout, 120 s by default) or a frame that never came cut the run short\n";
}

std::optional<RenderOptions> RenderOptions::parse(int argc, char** argv, std::string& error)
{
    RenderOptions options;
    std::vector<std::string> positional;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        const std::string value = hasValue ? argv[index + 1] : std::string();
        // Looked at before the value check, so help works as the last argument. Straight after an
        // option it is taken as that option's value instead: `--mode --help` fails as a wrong
        // mode.
        if (argument == "--help" || argument == "-h") {
            error = "help";
            return std::nullopt;
        }
        // Comes before the names are compared, so an unknown option at the very end is also
        // reported as needing a value.
        if (argument.rfind("--", 0) == 0 && !hasValue) {
            error = argument + " needs a value";
            return std::nullopt;
        }
        if (argument == "--frames") {
            if (!parseCount(value, options.frames, 1, 100000)) {
                error = "--frames takes a count from 1";
                return std::nullopt;
            }
        } else if (argument == "--mode") {
            if (value != "step" && value != "play") {
                error = "--mode is step or play";
                return std::nullopt;
            }
            options.mode = value;
        } else if (argument == "--start") {
            if (!parseNumber(value, options.start) || options.start < 0) {
                error = "--start takes seconds from 0";
                return std::nullopt;
            }
        } else if (argument == "--timeout") {
            if (!parseNumber(value, options.timeout) || options.timeout <= 0) {
                error = "--timeout takes seconds above 0";
                return std::nullopt;
            }
        } else if (argument == "--size") {
            // Splits at the first x: 640x360 gives cross = 3, then "640" and "360". A second x
            // stays in the height, which then fails as a whole number.
            const auto cross = value.find('x');
            if (cross == std::string::npos || !parseCount(value.substr(0, cross), options.width, 16, 8192)
                || !parseCount(value.substr(cross + 1), options.height, 16, 8192)) {
                error = "--size is WIDTHxHEIGHT, each 16 to 8192";
                return std::nullopt;
            }
        } else if (argument.rfind("--", 0) == 0) {
            error = "unknown option " + argument;
            return std::nullopt;
        } else {
            positional.push_back(argument);
            // Skips the extra step at the loop's end, which passes over an option's value; a
            // positional argument has none.
            continue;
        }
        ++index;
    }
    if (positional.size() != 2) {
        error = "CLIP and OUTDIR are needed";
        return std::nullopt;
    }
    options.clip = positional[0];
    options.outputDirectory = positional[1];
    std::error_code failure;
    // The error code overload does not throw; a clip that cannot be examined counts as not a file.
    if (!std::filesystem::is_regular_file(options.clip, failure)) {
        error = options.clip.string() + " is not a file";
        return std::nullopt;
    }
    // Done last, so wrong arguments leave no new directory behind. A directory that already exists
    // is no failure.
    std::filesystem::create_directories(options.outputDirectory, failure);
    if (failure) {
        error = "cannot create " + options.outputDirectory.string();
        return std::nullopt;
    }
    return options;
}

} // namespace orvan::tools
