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
//
// Decoding in software, the engine's decoder runs a thread per processor
// (up to 16), each holding pictures of its own in flight: some 6 MiB a
// thread at 1080p, four times that at 4K, held from the first picture on.
// Past six threads an exact seek through a long keyframe interval lands little
// sooner, so the engine gets at most `softwareDecoderThreads`; a machine
// with fewer processors keeps the engine's own choice.
class MPVHardwareDecoding final {
public:
    static constexpr unsigned softwareDecoderThreads = 6;

    static std::string_view mode();
    // The engine options, in order, set before the engine initialises.
    static std::vector<std::pair<std::string, std::string>> startupOptions();

    // The choice for a machine whose device nodes are in `devices` (/dev)
    // and that has `processors` processors (0 when unknown).
    static bool hasGPUDevice(const std::filesystem::path& devices);
    static std::vector<std::pair<std::string, std::string>> startupOptions(bool hasGPUDevice, unsigned processors);
};

} // namespace orvan
