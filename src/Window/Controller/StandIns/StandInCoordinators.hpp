#pragma once

// The coordinators of the window that do little or nothing until each one's
// full form exists: enough for the window to run, nothing a user can see
// but the strip that follows the video's shape and the volume indicator's
// mute state.

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"

#include <memory>

namespace orvan {

class PlayerWindowController;

// The window's edges keep the shape of the video on show; a sound file's
// window, or an empty one, resizes freely.
class StandInGeometryCoordinator final : public PlayerGeometryCoordinating {
public:
    explicit StandInGeometryCoordinator(PlayerWindowController& player)
        : player_(player)
    {
    }

    void applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window) override;
    PlayerResizeMode resizeMode() const override { return mode_; }
    void updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia, bool& hasSizedCurrentFile) override;
    std::optional<double> replacementVideoHeight() const override { return replacementVideoHeight_; }
    void setReplacementVideoHeight(std::optional<double> height) override { replacementVideoHeight_ = height; }
    std::optional<double> currentReplacementVideoHeight() const override { return std::nullopt; }
    // The window keeps its size: the incoming video gets the view there is.
    QSizeF incomingVideoViewport(const QSizeF&, const std::optional<QRectF>& targetWindowFrame) const override;
    QRectF fittedRestorationFrame(const QRectF& frame) const override { return frame; }
    std::optional<double> videoHeightCue() const override { return videoHeightCue_; }
    void setVideoHeightCue(std::optional<double> height) override { videoHeightCue_ = height; }
    bool emptyWindowHeightIsAudioDerived() const override { return emptyWindowHeightIsAudioDerived_; }
    void setEmptyWindowHeightIsAudioDerived(bool derived) override { emptyWindowHeightIsAudioDerived_ = derived; }
    void setCurrentVideoSize(std::optional<QSizeF>) override { }
    void saveWindowGeometry() override { }

private:
    PlayerWindowController& player_;
    PlayerResizeMode mode_;
    std::optional<double> replacementVideoHeight_;
    std::optional<double> videoHeightCue_;
    bool emptyWindowHeightIsAudioDerived_ = false;
};

// The two indicators, at rest and hidden, and the last volume and mute
// state the playback published.
class StandInVolumeCoordinator final : public VolumeCoordinating {
public:
    explicit StandInVolumeCoordinator(PlayerWindowController& player);
    ~StandInVolumeCoordinator() override;

    VolumeIndicatorView& mainIndicatorView() override { return *mainIndicator_; }
    VolumeIndicatorView& projectionIndicatorView() override { return *projectionIndicator_; }
    void setProjectionIsActive(std::function<bool()>) override { }
    void setLayoutProjectionIndicator(std::function<void()> layout) override
    {
        layoutProjectionIndicator_ = std::move(layout);
    }
    void layout(const QRectF& bounds) override;
    void observe(const PlaybackState& state) override;
    double lastNonzeroVolume() const override { return lastNonzeroVolume_; }
    void setLastNonzeroVolume(double volume) override { lastNonzeroVolume_ = volume; }
    KeyboardContinuousMotion* keyboardMotion() override { return nullptr; }
    GestureContinuousMotion* gestureMotion() override { return nullptr; }
    void cancelAndHide() override;

private:
    VolumeIndicatorView* mainIndicator_;
    std::unique_ptr<VolumeIndicatorView> projectionIndicator_;
    std::function<void()> layoutProjectionIndicator_;
    double lastNonzeroVolume_ = 100;
};

class StandInProjectionCoordinator final : public ProjectionCoordinating {
public:
    bool hasWindow() const override { return false; }
    std::optional<std::uint32_t> targetDisplayID() const override { return std::nullopt; }
    PrivacyShutterView* privacyShutterView() const override { return nullptr; }
    void layoutContent() override { }
    std::string menuTitle(QWidget*, const PlaybackControlling&) const override
    {
        return "Project to Secondary Display";
    }
    void stop(const std::vector<std::shared_ptr<PlaybackControlling>>&) override { }
    void screenParametersChanged(QWidget*, const std::vector<std::shared_ptr<PlaybackControlling>>&) override { }
};

class StandInVideoClickCoordinator final : public VideoClickPlaybackCoordinating {
public:
    void begin() override { }
    void doubleClick() override { }
    void abandonDoubleClickCandidate() override { }
    void reconcile() override { }
    void cancel() override { }
};

class StandInPersistenceCoordinator final : public PlayerPersistenceCoordinating {
public:
    void startCheckpointing() override { }
    void saveCurrentMediaState() override { }
    void saveLastSession() override { }
    void saveAll() override { }
};

// Keeps the entries opens record, and offers no step through them.
class StandInMediaHistoryCoordinator final : public MediaHistoryCoordinating {
public:
    explicit StandInMediaHistoryCoordinator(PlayerWindowController& player)
        : player_(player)
    {
    }

    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    void undo() override { }
    void redo() override { }
    MediaSnapshot currentSnapshot() const override;
    MediaChangeHistory& journal() override { return journal_; }
    void clearSeekTransaction() override { }

private:
    PlayerWindowController& player_;
    MediaChangeHistory journal_;
};

class StandInGestureCoordinator final : public PlayerGestureCoordinating {
public:
    bool handleScroll(QWheelEvent&) override { return false; }
    void cancel() override { }
    GestureContinuousMotion* scrubMotion() override { return nullptr; }
    void clearActiveAxis() override { }
};

class StandInFrameExportCoordinator final : public FrameExportCoordinating {
public:
    bool isExporting() const override { return false; }
    void cancel() override { }
    void setDirectoryURL(const std::optional<std::filesystem::path>&) override { }
};

class StandInSpeechAnalysisCoordinator final : public SpeechAnalysisCoordinating {
public:
    bool isAnalyzing() const override { return false; }
};

class StandInAutomatedDiagnosticsCoordinator final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    void start() override { }
    void cancel() override { }
    bool isRunning() const override { return false; }
    std::optional<int> progressPercent() const override { return std::nullopt; }
};

class StandInTrackSelectionCoordinator final : public TrackSelectionCoordinating {
public:
    void applyPendingSelection(PlaybackControlling&, const PlaybackState&) override { }
    void attach(const std::vector<std::filesystem::path>&, PlaybackControlling&) override { }
    const std::vector<std::filesystem::path>& attachedSubtitleURLs() const override { return attached_; }
    void restorePendingSelection(const std::optional<SavedMediaState>&) override { }
    std::vector<std::filesystem::path> takePendingDropSubtitleURLs() override { return {}; }

private:
    std::vector<std::filesystem::path> attached_;
};

} // namespace orvan
