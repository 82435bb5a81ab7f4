#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <cstdint>

namespace orvan {

// A request to show the cached neighbouring frame of a step at once: the
// step's identity, the media session of its anchor, its direction, the
// media time of the frame the neighbour is taken from, and the publication
// that must still be the picture on screen for the neighbour to follow it.
struct FrameStepPreviewRequest {
    std::uint64_t identity = 0;
    MediaSessionID mediaSessionID;
    KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
    double origin = 0; // seconds
    std::uint64_t heldSerial = 0;

    bool operator==(const FrameStepPreviewRequest&) const = default;
};

} // namespace orvan
