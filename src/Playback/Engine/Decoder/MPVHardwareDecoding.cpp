#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"

#include "Platform/Log.hpp"

#include <string>
#include <system_error>
#include <thread>

namespace orvan {

namespace {

bool machineHasGPUDevice()
{
    static const bool found = [] {
        const bool has = MPVHardwareDecoding::hasGPUDevice("/dev");
        if (!has)
            Log::debug("no GPU device (/dev/dri, /dev/nvidia*): the engine decodes in software.");
        return has;
    }();
    return found;
}

} // namespace

bool MPVHardwareDecoding::hasGPUDevice(const std::filesystem::path& devices)
{
    std::error_code failure;
    // Direct rendering nodes serve the open drivers (VA-API, VDPAU through
    // Mesa); the proprietary NVIDIA driver has its own control node.
    for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", failure)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0)
            return true;
    }
    return std::filesystem::exists(devices / "nvidiactl", failure);
}

std::vector<std::pair<std::string, std::string>> MPVHardwareDecoding::startupOptions(
    bool hasGPUDevice, unsigned processors)
{
    std::vector<std::pair<std::string, std::string>> options;
    if (hasGPUDevice) {
        options = { { "hwdec", "auto-safe" } };
    } else {
        options = { { "hwdec", "no" }, { "gpu-hwdec-interop", "no" } };
    }
    // The engine's own choice is a thread more than the processors; a
    // hardware decoder that falls back to software decodes with these too.
    if (processors + 1 > softwareDecoderThreads)
        options.emplace_back("vd-lavc-threads", std::to_string(softwareDecoderThreads));
    return options;
}

std::vector<std::pair<std::string, std::string>> MPVHardwareDecoding::startupOptions()
{
    return startupOptions(machineHasGPUDevice(), std::thread::hardware_concurrency());
}

std::string_view MPVHardwareDecoding::mode()
{
    return machineHasGPUDevice() ? "auto-safe" : "no";
}

} // namespace orvan
