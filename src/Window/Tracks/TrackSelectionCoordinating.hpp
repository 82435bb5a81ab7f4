#pragma once

#include "Media/Persistence/SavedMediaState.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;

namespace orvan {

class PlaybackControlling;

// What a track item calls once it is chosen: the window's choice command,
// with the item as its sender.
using TrackMenuTarget = std::function<void(const QAction& sender)>;

// The audio, video and subtitle tracks chosen, and the subtitle files
// attached. Every operation reads the current playback and its state
// afresh. Main thread only.
class TrackSelectionCoordinating {
public:
    virtual ~TrackSelectionCoordinating() = default;

    // What counts as a subtitle file, by its extension in any case.
    static constexpr std::array<std::string_view, 7> subtitleFilenameExtensions {
        "srt", "ass", "ssa", "vtt", "sub", "smi", "sami"
    };

    // An open begins: the incoming file's saved choices wait until its
    // tracks arrive.
    virtual void restorePendingSelection(const std::optional<SavedMediaState>& state) = 0;
    // Applies a saved choice of tracks once the state lists them.
    virtual void applyPendingSelection(PlaybackControlling& playback, const PlaybackState& state) = 0;
    // The media closes: nothing saved waits any longer (the attached and
    // dropped files stay).
    virtual void clearPendingSelection() = 0;
    // Subtitle files dropped while an open was in flight, handed over once
    // (the list is left empty).
    virtual std::vector<std::filesystem::path> takePendingDropSubtitleURLs() = 0;
    // Subtitle files that go with the file being dropped or opened, once it
    // has opened.
    virtual void setPendingDropSubtitleURLs(std::vector<std::filesystem::path> urls) = 0;

    // Subtitle files: attached to the playback (those that are none are
    // skipped), attached through the panel and saved, detached and saved.
    virtual void attach(const std::vector<std::filesystem::path>& urls, PlaybackControlling& playback) = 0;
    virtual void presentSubtitleAttachmentPanel() = 0;
    virtual void detachAttachedSubtitles() = 0;
    virtual const std::vector<std::filesystem::path>& attachedSubtitleURLs() const = 0;
    // Some subtitle track of the state is an attached file; every one is.
    virtual bool hasLoadedAttachedSubtitles(const PlaybackState& state) const = 0;
    virtual bool hasOnlyAttachedSubtitles(const PlaybackState& state) const = 0;

    // The commands of the menus and keys, each announced on the status line.
    virtual void toggleSubtitles() = 0;
    virtual void chooseAudioTrack(std::int64_t id) = 0;
    virtual void chooseVideoTrack(std::int64_t id) = 0;
    virtual void chooseSubtitleTrack(std::int64_t id) = 0;
    virtual void selectAdjacentAudioTrack(bool forward) = 0;
    virtual void selectAdjacentVideoTrack(bool forward) = 0;
    virtual void selectAdjacentSubtitleTrack(bool forward) = 0;
    // The track a step would choose in the state; none at either end.
    virtual std::optional<AudioTrack> adjacentAudioTrack(const PlaybackState& state, bool forward) const = 0;
    virtual std::optional<VideoTrack> adjacentVideoTrack(const PlaybackState& state, bool forward) const = 0;
    virtual std::optional<SubtitleTrack> adjacentSubtitleTrack(const PlaybackState& state, bool forward) const = 0;

    // A menu's track section for the current state: none with fewer than
    // two tracks, else a disabled heading and one item per track in menu
    // order, carrying the action's name and the track's id (qint64) as its
    // data, which calls the target when it is triggered.
    virtual std::vector<std::unique_ptr<QAction>> audioMenuItems(const TrackMenuTarget& target,
        const std::string& action) const = 0;
    virtual std::vector<std::unique_ptr<QAction>> videoMenuItems(const TrackMenuTarget& target,
        const std::string& action) const = 0;
    virtual std::vector<std::unique_ptr<QAction>> subtitleMenuItems(const TrackMenuTarget& target,
        const std::string& action) const = 0;
};

} // namespace orvan
