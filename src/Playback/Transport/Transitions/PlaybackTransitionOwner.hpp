#pragma once

#include <string_view>

namespace orvan {

// The component that owns a playback transition.
enum class PlaybackTransitionOwner {
    feature,
    position,
    scrub,
    transport,
    stablePause,
    stableAnchor,
};

// The owner's name in traces and diagnostics.
constexpr std::string_view rawValue(PlaybackTransitionOwner owner)
{
    switch (owner) {
    case PlaybackTransitionOwner::feature:
        return "feature";
    case PlaybackTransitionOwner::position:
        return "position";
    case PlaybackTransitionOwner::scrub:
        return "scrub";
    case PlaybackTransitionOwner::transport:
        return "transport";
    case PlaybackTransitionOwner::stablePause:
        return "stablePause";
    case PlaybackTransitionOwner::stableAnchor:
        return "stableAnchor";
    }
    return {};
}

} // namespace orvan
