// orvan-trace-check FILE.jsonl: checks a recorded playback trace and prints
// its invariant report and ownership summary.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return orvan::PlaybackTraceCheckCommand::run(arguments, std::cout, std::cerr);
}
