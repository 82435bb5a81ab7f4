#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// What taking a hold found: the serial frozen on screen, the newest serial
// and the serial last drawn on the main surface.
struct FramePresentationHold {
    std::optional<std::uint64_t> heldPublicationSerial {};
    std::uint64_t latestPublicationSerial = 0;
    std::optional<std::uint64_t> drawnPublicationSerial {};

    bool operator==(const FramePresentationHold&) const = default;
};

} // namespace orvan
