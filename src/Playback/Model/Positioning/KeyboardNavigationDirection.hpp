#pragma once

#include "Playback/Model/PlaybackDirection.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The direction of keyboard navigation. The enumerators hold the raw values,
// so the standard hash of the enumeration is the hash of the raw value.
enum class KeyboardNavigationDirection : int {
    backward = -1,
    forward = 1,
};

constexpr std::optional<KeyboardNavigationDirection> keyboardNavigationDirection(std::int64_t rawValue)
{
    if (rawValue == -1) {
        return KeyboardNavigationDirection::backward;
    }
    if (rawValue == 1) {
        return KeyboardNavigationDirection::forward;
    }
    return std::nullopt;
}

constexpr int rawValue(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? -1 : 1;
}

constexpr double multiplier(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? -1.0 : 1.0;
}

// The play direction orders its cases the other way round; these spell the
// mapping out instead of relying on the enumerators' values.
constexpr PlaybackDirection playbackDirection(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? PlaybackDirection::backward
                                                              : PlaybackDirection::forward;
}

constexpr KeyboardNavigationDirection keyboardNavigationDirection(PlaybackDirection direction)
{
    return direction == PlaybackDirection::backward ? KeyboardNavigationDirection::backward
                                                    : KeyboardNavigationDirection::forward;
}

} // namespace orvan
