#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <optional>
#include <string_view>

namespace orvan {

// The situation from which precise frame navigation was asked for. The text
// of each case is its name.
enum class PlaybackTracePrecisionSource {
    ordinaryPause,
    heldForward,
    heldReverse,
    tracking,
    discreteSequence,
    playing,
    keyboardNavigation,
    scrubbing,
};

std::string_view rawValue(PlaybackTracePrecisionSource source);
// Exactly the case names, case-sensitive; any other text is absent.
std::optional<PlaybackTracePrecisionSource> playbackTracePrecisionSource(std::string_view text);

// "backward" or "forward", as precision records write a step's direction.
std::string_view traceDirectionText(KeyboardNavigationDirection direction);

namespace PlaybackTracePrecisionSources {

// The source of a step from what the user is doing: a held frame key wins
// over held time navigation, which wins over a scrub; otherwise what the
// controls show. Never `discreteSequence`.
PlaybackTracePrecisionSource capture(UserFacingPlaybackState userFacingState, bool isScrubbing,
    bool isTimeNavigationHeld, std::optional<KeyboardNavigationDirection> heldFrameDirection);

} // namespace PlaybackTracePrecisionSources

} // namespace orvan
