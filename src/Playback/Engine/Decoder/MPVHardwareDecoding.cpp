#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"

#include "Platform/Log.hpp"

#include <system_error>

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

std::vector<std::pair<std::string, std::string>> MPVHardwareDecoding::startupOptions(bool hasGPUDevice)
{
    if (hasGPUDevice)
        return { { "hwdec", "auto-safe" } };
    return { { "hwdec", "no" }, { "gpu-hwdec-interop", "no" } };
}

std::vector<std::pair<std::string, std::string>> MPVHardwareDecoding::startupOptions()
{
    return startupOptions(machineHasGPUDevice());
}

std::string_view MPVHardwareDecoding::mode()
{
    return machineHasGPUDevice() ? "auto-safe" : "no";
}

} // namespace orvan
