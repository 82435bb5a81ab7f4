#pragma once

// What the engine benchmarks share: a paused engine with the program's
// start-up options and no outputs, and the figures they print.
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace orvan::bench {

using Stopwatch = std::chrono::steady_clock;

inline MPVClientAPI& api() { return LibMPVClientAPI::shared(); }

inline double seconds(Stopwatch::time_point since)
{
    return std::chrono::duration<double>(Stopwatch::now() - since).count();
}

// Of the samples taken: one that never arrived is NaN, left out (and
// counted by its caller).
inline double median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return std::isnan(value); }),
        values.end());
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// An initialised engine, paused, with no video or audio output; none when it
// cannot start.
inline MPVCoreHandle startPausedEngine(std::vector<std::pair<std::string, std::string>> extraOptions = {})
{
    MPVCoreHandle core(api(), api().create());
    if (!core)
        return core;
    std::vector<std::pair<std::string, std::string>> options { { "vo", "null" }, { "ao", "null" }, { "pause", "yes" } };
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(std::move(option));
    for (auto& option : extraOptions)
        options.push_back(std::move(option));
    for (const auto& [name, value] : options)
        api().setOptionString(core.get(), name, value);
    if (api().initialize(core.get()) < 0)
        core.reset();
    return core;
}

} // namespace orvan::bench
