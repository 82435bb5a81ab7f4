#pragma once

// What the controller benchmark's processes share: a child runs the event
// loop around one side and prints its samples as "sample NAME VALUE" lines;
// the parent gathers them from every child and prints medians side by side.
#include "BenchSide.hpp"
#include "ProcessUsage.hpp"
#include "ToolMainLoop.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvan::bench {

// Child side ------------------------------------------------------------

// Seconds that a picture may take before it counts as missed.
constexpr double frameTimeout = 60;
// Seconds that a window may take to be exposed; a loaded X server is slow.
constexpr double exposureTimeout = 30;
// Both sides show their window at this size.
constexpr int viewWidth = 960;
constexpr int viewHeight = 540;

// The event loop waits for events rather than polling (see
// ToolMainLoop.hpp), so that the main thread's processor time is the side's
// own work and not the benchmark's loop.
inline void runEventsFor(double seconds)
{
    tools::runMainLoopUntil([] { return false; }, seconds);
}

inline bool runEventsUntil(const std::function<bool()>& condition, double timeout)
{
    return tools::runMainLoopUntil(condition, timeout);
}

inline void printSample(const std::string& name, double value)
{
    std::printf("sample %s %.6f\n", name.c_str(), value);
    std::fflush(stdout);
}

// Seconds from the action to the next new picture on screen; NaN when none
// came in time.
inline double untilNextFrameDrawn(BenchSide& side, const std::function<void()>& action)
{
    const auto before = side.drawn().count;
    const auto start = SideClock::now();
    action();
    if (!runEventsUntil([&] { return side.drawn().count > before; }, frameTimeout))
        return NAN;
    return std::chrono::duration<double>(side.drawn().latest - start).count();
}

// Processor seconds per second of each thread name since the reading
// before, for the names that used at least 1 %.
inline void printThreadSamples(const std::map<std::string, double>& threadsBefore, double wall)
{
    for (const auto& [name, used] : processorSecondsByThread()) {
        const auto before = threadsBefore.find(name);
        const double spent = used - (before == threadsBefore.end() ? 0 : before->second);
        // A sample's name is one word ("mpv/mpv core" is a thread's name).
        std::string word = name;
        std::replace(word.begin(), word.end(), ' ', '_');
        if (spent / wall >= 0.01)
            printSample("thread:" + word, spent / wall);
    }
}

// Parent side -----------------------------------------------------------

using Samples = std::map<std::string, std::vector<double>>;

// Adds a child's line to the samples when it is "sample NAME VALUE", or
// "frame OPERATION FRAME" (the frame an operation landed on, kept as
// "frame:OPERATION"), or "landing OPERATION RULE" (the rule that landing
// followed, counted as "landing:OPERATION:RULE").
inline void readSampleLine(const std::string& line, Samples& samples)
{
    std::istringstream words(line);
    std::string kind, name, value;
    if (!(words >> kind >> name >> value))
        return;
    if (kind == "sample")
        samples[name].push_back(std::strtod(value.c_str(), nullptr));
    else if (kind == "frame")
        samples["frame:" + name].push_back(std::strtod(value.c_str(), nullptr));
    else if (kind == "landing")
        samples["landing:" + name + ":" + value].push_back(1);
}

inline void readSamples(FILE* output, Samples& samples)
{
    char line[512];
    while (std::fgets(line, sizeof line, output))
        readSampleLine(line, samples);
}

inline double medianOf(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return std::isnan(value); }),
        values.end());
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline std::size_t missed(const std::vector<double>& values)
{
    return std::count_if(values.begin(), values.end(), [](double value) { return std::isnan(value); });
}

inline void printComparison(const std::string& label, const std::string& unit, double scale,
    const std::vector<double>& player, const std::vector<double>& engine)
{
    const double ours = medianOf(player) * scale;
    const double theirs = medianOf(engine) * scale;
    std::printf("  %-26s player %9.3f %-5s libmpv %9.3f %-5s ratio %6.3f   (n %zu/%zu", label.c_str(), ours,
        unit.c_str(), theirs, unit.c_str(), ours / theirs, player.size(), engine.size());
    if (missed(player) + missed(engine) > 0)
        std::printf(", missed %zu/%zu", missed(player), missed(engine));
    std::printf(")\n");
}

inline void printThreads(const Samples& player, const Samples& engine)
{
    std::printf("  processor seconds per second by thread (median):\n");
    std::map<std::string, bool> names;
    for (const auto* samples : { &player, &engine }) {
        for (const auto& [name, values] : *samples) {
            if (name.rfind("thread:", 0) == 0)
                names[name.substr(7)] = true;
        }
    }
    const auto figure = [](const Samples& samples, const std::string& name) {
        const auto found = samples.find("thread:" + name);
        return found == samples.end() ? 0.0 : medianOf(found->second);
    };
    for (const auto& [name, unused] : names)
        std::printf("    %-22s player %6.3f   libmpv %6.3f\n", name.c_str(), figure(player, name), figure(engine, name));
}

} // namespace orvan::bench
