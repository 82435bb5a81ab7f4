#pragma once

#include <cstdint>

namespace orvan {

// Whether a load has produced its first video frame: a frame counts only when
// it was published after the load began and the video output is configured.
// Serials are the frame pipeline's publication serials; they only grow.
struct VideoFrameReadiness {
    std::uint64_t loadStartSerial = 0;
    std::uint64_t latestRenderSerial = 0;
    bool isVideoConfigured = false;

    void beginLoad(std::uint64_t currentRenderSerial)
    {
        loadStartSerial = currentRenderSerial;
        latestRenderSerial = currentRenderSerial;
        isVideoConfigured = false;
    }
    void configureVideo() { isVideoConfigured = true; }
    void observeRender(std::uint64_t serial)
    {
        if (serial > latestRenderSerial)
            latestRenderSerial = serial;
    }
    bool hasPreparedFrame() const { return loadStartSerial < latestRenderSerial && isVideoConfigured; }

    bool operator==(const VideoFrameReadiness&) const = default;
};

} // namespace orvan
