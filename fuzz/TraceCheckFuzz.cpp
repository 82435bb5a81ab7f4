// Any bytes as a trace file, through the whole check as the tool runs it:
// reading the file, the invariant checks, the ownership summary and the report.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One file in a private folder, rewritten for every input and removed with
// the folder when the run ends. The name is a plain array: a static string
// could be destroyed before the removal runs.
char folder[] = "/tmp/orvan-fuzz-XXXXXX";

const std::string& tracePath()
{
    static const std::string path = [] {
        if (!::mkdtemp(folder))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return std::string(folder) + "/trace.jsonl";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = tracePath();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file)
            std::abort();
    }
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = orvan::PlaybackTraceCheckCommand::run(std::vector<std::string> { path }, out, err);
    if (exitCode < 0 || exitCode > 2)
        __builtin_trap();
    return 0;
}
