#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvan {

using MPVEngineOptionList = std::vector<std::pair<std::string, std::string>>;

// What the program's engines have in common at start-up: the player's and
// the audio previews' alike.
struct MPVEngineOptions {
    // The sound outputs an engine tries, in this order: the system's sound
    // servers, then the sound card itself, then none. Named, so the engine
    // never probes outputs of its own choosing: SDL's, on a machine without
    // a sound server, can hold the engine's core up for good.
    static constexpr const char* soundOutputs = "pipewire,pulse,alsa,null";

    // The engine's scripts stay unloaded: its on-screen controller, its
    // statistics page, its console, its conditional profiles, its web-video
    // hook and any script of the user's own. The program draws its own
    // controls and messages and plays files only; each script would hold an
    // interpreter and a thread in every engine from its start.
    static MPVEngineOptionList withoutScripts();

    // The options with each override in place of the option of its name, or
    // after them when there is none (tests pass "ao" = "null").
    static MPVEngineOptionList overridden(MPVEngineOptionList options, const MPVEngineOptionList& overrides);
};

} // namespace orvan
