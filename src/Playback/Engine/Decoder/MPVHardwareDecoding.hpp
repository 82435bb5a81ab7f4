#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// The hardware decoding the player's engine runs with on this machine. Where
// a GPU device exists, the engine's safe automatic choice ("auto-safe").
// Where none exists no hardware decoder can open, and the engine's probes for
// one would only fail, some of them printing to the terminal from inside
// their libraries: the engine then decodes in software from the start and
// loads no interop for hardware frames. The mode is what the engine keeps,
// so whatever restores the engine's "hwdec" restores this value.
class MPVHardwareDecoding final {
public:
    static std::string_view mode();
    // The engine options, in order, set before the engine initialises.
    static std::vector<std::pair<std::string, std::string>> startupOptions();

    // The choice for a machine whose device nodes are in `devices` (/dev).
    static bool hasGPUDevice(const std::filesystem::path& devices);
    static std::vector<std::pair<std::string, std::string>> startupOptions(bool hasGPUDevice);
};

} // namespace orvan
