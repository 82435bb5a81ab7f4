#pragma once

#include "Window/Controller/PlayerCoordinatorFactory.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan {

// The panel that asks for subtitle files: several regular files of the
// given extensions (matched in any case). None when it was cancelled.
using SubtitleFilePicker
    = std::function<std::optional<std::vector<std::filesystem::path>>(const std::vector<std::string>& extensions)>;

// The window's authority on tracks: it carries a saved choice over to a
// newly loaded file (as soon as the engine lists the tracks), attaches and
// detaches subtitle files, shows and hides subtitles, chooses the track a
// menu item names, steps to the next or previous track in menu order, and
// announces each change on the status line. It never talks to the engine:
// every effect goes through the playback the window holds at that moment,
// decided on a state read afresh. Main thread only.
class TrackSelectionCoordinator final : public TrackSelectionCoordinating {
public:
    // The subtitle id of a saved state, or no saved choice.
    struct SavedSubtitle {
        std::int64_t id = 0;
        bool operator==(const SavedSubtitle&) const = default;
    };
    struct AutomaticSubtitle {
        bool operator==(const AutomaticSubtitle&) const = default;
    };
    using SubtitleInitialization = std::variant<SavedSubtitle, AutomaticSubtitle>;

    static bool isSubtitleFile(const std::filesystem::path& url);

    TrackSelectionCoordinator(TrackSelectionConnections connections, SubtitleFilePicker picker);

    void restorePendingSelection(const std::optional<SavedMediaState>& state) override;
    void applyPendingSelection(PlaybackControlling& playback, const PlaybackState& state) override;
    void clearPendingSelection() override;
    std::vector<std::filesystem::path> takePendingDropSubtitleURLs() override;

    void attach(const std::vector<std::filesystem::path>& urls, PlaybackControlling& playback) override;
    void presentSubtitleAttachmentPanel() override;
    void detachAttachedSubtitles() override;
    const std::vector<std::filesystem::path>& attachedSubtitleURLs() const override { return attachedSubtitleURLs_; }
    bool hasLoadedAttachedSubtitles(const PlaybackState& state) const override;
    bool hasOnlyAttachedSubtitles(const PlaybackState& state) const override;

    void toggleSubtitles() override;
    void chooseAudioTrack(std::int64_t id) override;
    void chooseVideoTrack(std::int64_t id) override;
    void chooseSubtitleTrack(std::int64_t id) override;
    void selectAdjacentAudioTrack(bool forward) override;
    void selectAdjacentVideoTrack(bool forward) override;
    void selectAdjacentSubtitleTrack(bool forward) override;
    std::optional<AudioTrack> adjacentAudioTrack(const PlaybackState& state, bool forward) const override;
    std::optional<VideoTrack> adjacentVideoTrack(const PlaybackState& state, bool forward) const override;
    std::optional<SubtitleTrack> adjacentSubtitleTrack(const PlaybackState& state, bool forward) const override;

    // "Off" without a selected subtitle track in the list.
    std::string selectedSubtitleName(const PlaybackState& state) const;
    // "On" for the one subtitle track of a state that says nothing about itself.
    std::string subtitleStatusName(const SubtitleTrack& track, const PlaybackState& state) const;

    std::vector<std::unique_ptr<QAction>> audioMenuItems(const TrackMenuTarget& target,
        const std::string& action) const override;
    std::vector<std::unique_ptr<QAction>> videoMenuItems(const TrackMenuTarget& target,
        const std::string& action) const override;
    std::vector<std::unique_ptr<QAction>> subtitleMenuItems(const TrackMenuTarget& target,
        const std::string& action) const override;

    const std::optional<std::int64_t>& pendingAudioTrackID() const { return pendingAudioTrackID_; }
    const std::optional<std::int64_t>& pendingVideoTrackID() const { return pendingVideoTrackID_; }
    const std::optional<SubtitleInitialization>& pendingSubtitleInitialization() const
    {
        return pendingSubtitleInitialization_;
    }
    const std::vector<std::filesystem::path>& pendingAttachedSubtitleURLs() const
    {
        return pendingAttachedSubtitleURLs_;
    }
    void setPendingDropSubtitleURLs(std::vector<std::filesystem::path> urls) override
    {
        pendingDropSubtitleURLs_ = std::move(urls);
    }

private:
    // The window's playback now; none once the window is gone.
    std::shared_ptr<PlaybackControlling> playback() const;
    // The same, asked first to read its track list anew.
    std::shared_ptr<PlaybackControlling> refreshedPlayback() const;
    void showStatus(const std::string& text, const std::optional<std::string>& symbolName) const;
    void subtitleSelectionPending(PlaybackControlling& playback, const PlaybackState& state);
    void attachedFilesPending(PlaybackControlling& playback, const PlaybackState& state);

    std::optional<std::int64_t> pendingAudioTrackID_;
    std::optional<std::int64_t> pendingVideoTrackID_;
    std::optional<SubtitleInitialization> pendingSubtitleInitialization_ = AutomaticSubtitle {};
    std::vector<std::filesystem::path> pendingAttachedSubtitleURLs_;
    std::vector<std::filesystem::path> attachedSubtitleURLs_;
    std::vector<std::filesystem::path> pendingDropSubtitleURLs_;
    TrackSelectionConnections connections_;
    SubtitleFilePicker picker_;
};

} // namespace orvan
