#pragma once

#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

class MPVFramePipeline;

// What the main surface shows, read back from its slot for diagnosis.
struct DrawnFrameFingerprint {
    struct Point {
        double x = 0; // fraction of the width
        double y = 0; // fraction of the height, 0 at the top
    };
    struct RGB {
        float red = 0;
        float green = 0;
        float blue = 0;
        bool operator==(const RGB&) const = default;
    };

    std::uint64_t serial = 0;
    FramePublicationOrigin origin {};
    // 64-bit FNV-1a over every RGBA8 byte of the frame.
    std::uint64_t pixelHash = 0;
    // Mean of red, green and blue at 16 points across the middle row.
    std::array<std::uint8_t, 16> horizontalLuminance {};
    std::vector<RGB> rgbSamples {};
    float peakNits = 0;

    // Reads the slot drawn on the main surface synchronously on the render
    // queue; none when nothing is drawn, or the slot has since been given
    // another publication. Not for any regular path: it reads the whole
    // frame back. Main thread.
    static std::optional<DrawnFrameFingerprint> read(MPVFramePipeline& pipeline, const std::vector<Point>& points);

    // The standard 64-bit FNV-1a.
    static std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t count);
};

} // namespace orvan
