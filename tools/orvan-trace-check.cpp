// orvan-trace-check FILE.jsonl: checks a recorded playback trace and prints
// its invariant report and ownership summary.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "ToolArguments.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Printed by main for a lone help request, which exits with 0 without reading a trace.
constexpr const char* usage = "usage: orvan-trace-check FILE.jsonl\n"
                              "Checks a recorded playback trace: prints each broken invariant, the metrics and the\n"
                              "ownership summary. A last line cut short (the trace of a program that ended while\n"
                              "writing) is left out with a warning, and the lines before it are judged.\n"
                              "Exit status:\n"
                              "  0  the trace is clean\n"
                              "  1  the trace has issues\n"
                              "  2  the file cannot be read or a line is not a record (a cut last line aside)\n";

} // namespace

// Answers a lone help request itself and leaves everything else, an empty argument list included,
// to the check command.
int main(int argc, char** argv)
{
    const auto arguments = orvan::tools::programArguments(argc, argv);
    // Help beside another argument does not count: `--help run.jsonl` goes on to the command as
    // two arguments.
    if (orvan::tools::asksForHelp(arguments)) {
        std::cout << usage;
        return 0;
    }
    // The command's result becomes the exit status.
    return orvan::PlaybackTraceCheckCommand::run(arguments, std::cout, std::cerr);
}
