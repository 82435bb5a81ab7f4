#pragma once

#include "Media/Persistence/SavedMediaState.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class PlaybackControlling;

// The audio, video and subtitle tracks chosen, and the subtitle files
// attached. Main thread only.
class TrackSelectionCoordinating {
public:
    virtual ~TrackSelectionCoordinating() = default;

    // Applies a saved choice of tracks once the state lists them.
    virtual void applyPendingSelection(PlaybackControlling& playback, const PlaybackState& state) = 0;
    virtual void attach(const std::vector<std::filesystem::path>& urls, PlaybackControlling& playback) = 0;
    virtual const std::vector<std::filesystem::path>& attachedSubtitleURLs() const = 0;

    // An open begins: the incoming file's saved choices wait until its
    // tracks arrive.
    virtual void restorePendingSelection(const std::optional<SavedMediaState>& state) = 0;
    // Subtitle files dropped while an open was in flight, handed over once
    // (the list is left empty).
    virtual std::vector<std::filesystem::path> takePendingDropSubtitleURLs() = 0;
};

} // namespace orvan
