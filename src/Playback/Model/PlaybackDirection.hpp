#pragma once

namespace orvan {

// The engine's play direction. Its cases are ordered differently from the
// other direction enumerations, so conversions between them are written out
// as functions, never as casts.
enum class PlaybackDirection {
    forward,
    backward,
};

constexpr double multiplier(PlaybackDirection direction)
{
    return direction == PlaybackDirection::forward ? 1.0 : -1.0;
}

} // namespace orvan
