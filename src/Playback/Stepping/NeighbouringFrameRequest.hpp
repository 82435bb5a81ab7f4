#pragma once

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"

#include <cstdint>

namespace orvan {

// One single-frame step handed to the neighbouring frame provider: the step's
// identity (also the identity of its playback transition), its direction,
// the stable paused anchor it starts from, the preferred playback speed when
// it was asked for, and why precise navigation was entered.
struct NeighbouringFrameRequest {
    std::uint64_t identity = 0;
    KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
    StablePlaybackAnchor anchor;
    double ordinarySpeed = 1;
    PlaybackTracePrecisionSource traceSource = PlaybackTracePrecisionSource::ordinaryPause;

    bool operator==(const NeighbouringFrameRequest&) const = default;
};

} // namespace orvan
