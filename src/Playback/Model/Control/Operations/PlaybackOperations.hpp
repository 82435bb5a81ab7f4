#pragma once

#include "Playback/Model/Identities/PlaybackOperationSource.hpp"

#include <optional>
#include <vector>

namespace orvan::PlaybackOperations {

// The user-level play, pause, speed and tracking operations. Every entry
// point (keys, menus, the speed row, video clicks, media replacement, the
// automated diagnostics) goes through these, so the same guards, trace
// records and calls on the playback follow from each. They keep no state:
// they read the playback, decide, and call the source and the playback in a
// fixed order. Main thread only. Every refusal is silent.
//
// The media guard of the operations: media is loaded and no single-frame
// export runs.

// Speeds and rates closer than this count as equal, and a tracking rate of
// smaller magnitude counts as 0.
inline constexpr double rateTolerance = 0.001;

void play(PlaybackOperationSource& source);
void pause(PlaybackOperationSource& source);
void togglePlayPause(PlaybackOperationSource& source);

// The media guard passes and the playback is not tracking; menu validation
// asks it too.
bool canSelectPreferredNormalPlaybackSpeed(const PlaybackOperationSource& source);
// Sets the requested speed itself (not the matching choice) when it is
// finite, positive and within rateTolerance of one of the choices.
void selectPreferredNormalPlaybackSpeed(double speed, PlaybackOperationSource& source,
    const std::vector<double>& choices);
// The same against the policy's speeds.
void selectPreferredNormalPlaybackSpeed(double speed, PlaybackOperationSource& source);
// The policy speed next to the preferred speed, in document order: forward
// the first one above it, backward the last one below it.
std::optional<double> adjacentPreferredNormalPlaybackSpeed(const PlaybackOperationSource& source, bool forward);
void increasePreferredNormalPlaybackSpeed(PlaybackOperationSource& source);
void decreasePreferredNormalPlaybackSpeed(PlaybackOperationSource& source);

// One step along the tracking ladder: the tracking speeds mirrored around 0,
// with the preferred speed added as a rung when it is not among them.
// Direction +1 is faster or forward, -1 slower or backward; a current rate
// that is on no rung starts from the preferred speed (or, paused, from the
// first tracking speed). Never answers a rate that is not finite.
std::optional<double> nextTrackingRate(std::optional<double> current, int direction, double preferredSpeed,
    bool paused, const std::vector<double>& trackingSpeeds);
// The same against the policy's tracking speeds.
std::optional<double> nextTrackingRate(std::optional<double> current, int direction, double preferredSpeed,
    bool paused);
// The rungs of the ladder, slowest backward first.
std::vector<double> trackingLadder(const std::vector<double>& trackingSpeeds, double preferredSpeed);

void trackFasterOrForward(PlaybackOperationSource& source);
void trackSlowerOrBackward(PlaybackOperationSource& source);
// Tracks at the signed rate as given: unlike the ladder it never turns a
// rate into a pause or into ordinary playback.
void selectTrackingRate(double rate, PlaybackOperationSource& source);

} // namespace orvan::PlaybackOperations
