/*
 * Maps precision sources and step directions to the text that records use, and picks the source of
 * a step from what the user is doing. Parsing searches through rawValue instead of keeping a
 * second table, so both directions of the mapping agree.
 */
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"

namespace orvan {

std::string_view rawValue(PlaybackTracePrecisionSource source)
{
    using Source = PlaybackTracePrecisionSource;
    // There is no default case, so a compiler that checks enum switches can point out a missing
    // one. The return after the switch serves values outside the enumerators.
    switch (source) {
    case Source::ordinaryPause:
        return "ordinaryPause";
    case Source::heldForward:
        return "heldForward";
    case Source::heldReverse:
        return "heldReverse";
    case Source::tracking:
        return "tracking";
    case Source::discreteSequence:
        return "discreteSequence";
    case Source::playing:
        return "playing";
    case Source::keyboardNavigation:
        return "keyboardNavigation";
    case Source::scrubbing:
        return "scrubbing";
    }
    return "ordinaryPause";
}

std::optional<PlaybackTracePrecisionSource> playbackTracePrecisionSource(std::string_view text)
{
    using Source = PlaybackTracePrecisionSource;
    // A new case must be added to this list as well as to rawValue; otherwise its text is written
    // but never parsed back.
    for (auto source : { Source::ordinaryPause, Source::heldForward, Source::heldReverse, Source::tracking,
             Source::discreteSequence, Source::playing, Source::keyboardNavigation, Source::scrubbing }) {
        if (rawValue(source) == text)
            return source;
    }
    return std::nullopt;
}

std::string_view traceDirectionText(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? "backward" : "forward";
}

namespace PlaybackTracePrecisionSources {

PlaybackTracePrecisionSource capture(UserFacingPlaybackState userFacingState, bool isScrubbing,
    bool isTimeNavigationHeld, std::optional<KeyboardNavigationDirection> heldFrameDirection)
{
    using Source = PlaybackTracePrecisionSource;
    // The order of these tests is the priority. A backward frame key held during a scrub returns
    // heldReverse here, and isScrubbing is never looked at.
    if (heldFrameDirection)
        return *heldFrameDirection == KeyboardNavigationDirection::forward ? Source::heldForward : Source::heldReverse;
    if (isTimeNavigationHeld)
        return Source::keyboardNavigation;
    if (isScrubbing)
        return Source::scrubbing;
    switch (userFacingState) {
    case UserFacingPlaybackState::paused:
        return Source::ordinaryPause;
    case UserFacingPlaybackState::playing:
        return Source::playing;
    case UserFacingPlaybackState::tracking:
        return Source::tracking;
    }
    return Source::ordinaryPause;
}

} // namespace PlaybackTracePrecisionSources

} // namespace orvan
