#pragma once

// What a benchmark process has used so far: processor time of all its
// threads, by thread name, and its resident memory.
#include <sys/resource.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace orvan::bench {

// User and system time of every thread of the process, in seconds.
inline double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A memory figure of the process's status ("VmHWM", "RssAnon" …), in
// mebibytes; 0 where there is none.
inline double statusMebibytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024;
    }
    return 0;
}

// The high-water mark of resident memory, in mebibytes.
inline double peakResidentMebibytes()
{
    return statusMebibytes("VmHWM");
}

// Processor seconds per thread name, with a trailing number dropped so that
// a pool ("llvmpipe-0", "llvmpipe-1" …) counts as one.
inline std::map<std::string, double> processorSecondsByThread()
{
    std::map<std::string, double> byName;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string name = stat.substr(open + 1, close - open - 1);
        while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-'))
            name.pop_back();
        // After the name: state, then 10 fields up to utime and stime.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int index = 0; index < 13 && fields >> field; ++index) {
            if (index == 11 || index == 12)
                ticks += std::stod(field);
        }
        byName[name.empty() ? "?" : name] += ticks / tick;
    }
    return byName;
}

// Whether a thread (by the name processorSecondsByThread gives it) is one
// of Mesa's software rasterizer's: the work a graphics card would take over.
inline bool isSoftwareRasterizerThread(const std::string& name)
{
    return name == "llvmpipe";
}

// The processor seconds spent between two readings by the threads that are
// not the software rasterizer's.
inline double processorSecondsOutsideRasterizer(double processorBefore, double processorAfter,
    const std::map<std::string, double>& threadsBefore, const std::map<std::string, double>& threadsAfter)
{
    double rasterizer = 0;
    for (const auto& [name, used] : threadsAfter) {
        if (!isSoftwareRasterizerThread(name))
            continue;
        const auto before = threadsBefore.find(name);
        rasterizer += used - (before == threadsBefore.end() ? 0 : before->second);
    }
    return processorAfter - processorBefore - rasterizer;
}

} // namespace orvan::bench
