/*
 * Supplies name and value pairs for an engine's start-up and lays a caller's overrides over such a
 * list.
 */
#include "Playback/Engine/Client/MPVEngineOptions.hpp"

#include <algorithm>

namespace orvan {

MPVEngineOptionList MPVEngineOptions::withoutScripts()
{
    return {
        { "load-scripts", "no" },
        { "osc", "no" },
        { "load-stats-overlay", "no" },
        { "load-osd-console", "no" },
        { "load-auto-profiles", "no" },
        { "ytdl", "no" },
    };
}

MPVEngineOptionList MPVEngineOptions::overridden(MPVEngineOptionList options, const MPVEngineOptionList& overrides)
{
    for (const auto& [name, value] : overrides) {
        // The first option of that name is the one replaced. When overrides names an option twice,
        // the second finds the first's entry, so the last value wins.
        const auto existing = std::ranges::find_if(options, [&](const auto& option) { return option.first == name; });
        if (existing != options.end()) {
            existing->second = value;
        } else {
            options.emplace_back(name, value);
        }
    }
    return options;
}

} // namespace orvan
