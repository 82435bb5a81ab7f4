#pragma once

#include <optional>

namespace orvan {

// The steps of a handoff, in the only order in which they may be taken.
enum class PlaybackHandoffPhase {
    relinquishingSource,
    establishingPausedAnchor,
    preparingDestination,
    awaitingDestinationEvidence,
};

// The phase directly after this one; absent after the last.
constexpr std::optional<PlaybackHandoffPhase> phaseAfter(PlaybackHandoffPhase phase)
{
    switch (phase) {
    case PlaybackHandoffPhase::relinquishingSource:
        return PlaybackHandoffPhase::establishingPausedAnchor;
    case PlaybackHandoffPhase::establishingPausedAnchor:
        return PlaybackHandoffPhase::preparingDestination;
    case PlaybackHandoffPhase::preparingDestination:
        return PlaybackHandoffPhase::awaitingDestinationEvidence;
    case PlaybackHandoffPhase::awaitingDestinationEvidence:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orvan
