/*
 * Fills the window's coordinator interfaces with fixed answers and empty actions, so callers can
 * use them without checking for their presence. Geometry and history hold real state: geometry
 * keeps the last resize mode and the replacement height, and history owns a journal that others
 * write to. Both reach the window through a reference to its controller. Queries elsewhere answer
 * false or none, which matches the actions that do nothing.
 */
#pragma once

// The coordinators of the window that do little or nothing until each one's
// full form exists: enough for the window to run, nothing a user can see
// but the strip that follows the video's shape.

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"

#include <memory>

namespace orvan {

// Declared without its definition because this header just holds references to it; code that calls
// into the controller needs the full header.
class PlayerWindowController;

// A window its owner sizes (a test's): its edges keep the shape of the
// video on show, a sound file's window or an empty one resizes freely, and
// nothing moves or sizes it, saves its frame or offers a size command.
// (Not final: the tests' recording geometry extends it.)
class StandInGeometryCoordinator : public PlayerGeometryCoordinating {
public:
    // The controller is held by reference and not owned, so it has to outlive this coordinator.
    explicit StandInGeometryCoordinator(PlayerWindowController& player)
        : player_(player)
    {
    }

    void applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window) override;
    PlayerResizeMode resizeMode() const override { return mode_; }
    void updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia, bool& hasSizedCurrentFile) override;
    // Stays none whatever is passed to the setter below, so callers cannot use this pair to store
    // a size.
    std::optional<QSizeF> currentVideoSize() const override { return std::nullopt; }
    void setCurrentVideoSize(std::optional<QSizeF>) override { }
    // Unlike the values around it, this one is kept: what the setter stores is returned until it
    // is replaced or cleared with none.
    std::optional<double> replacementVideoHeight() const override { return replacementVideoHeight_; }
    void setReplacementVideoHeight(std::optional<double> height) override { replacementVideoHeight_ = height; }
    std::optional<double> videoHeightCue() const override { return std::nullopt; }
    void setVideoHeightCue(std::optional<double>) override { }
    bool emptyWindowHeightIsAudioDerived() const override { return false; }
    void setEmptyWindowHeightIsAudioDerived(bool) override { }
    // Independent of the stored height above, which does not show up here.
    std::optional<double> currentReplacementVideoHeight() const override { return std::nullopt; }
    // Ignores its arguments and answers with the window's current size.
    QSizeF incomingVideoViewport(const QSizeF&, const std::optional<QRectF>&) override;
    QRectF fittedRestorationFrame(const QRectF&) override;
    QRectF fittedRestorationFrame(std::string_view) override;
    void saveWindowGeometry() override { }
    void captureWindowedGeometryForPresentation(PlayerWindow&, const QScreen&) override { }
    void restoreWindowedResizeMode() override { }
    std::optional<QRectF> restoredWindowFrame() const override { return std::nullopt; }
    bool normalWindowIsBorderless() const override { return false; }
    void resizeVideo(double, bool) override { }
    std::map<VideoSizePolicy::Kind, VideoSizePolicy::Choice> forgivingVideoSizeChoices() const override { return {}; }
    void applyVideoResize(double, bool) override { }
    void resizeStrictVideo(double, bool) override { }
    // False for each scale, in line with the resize actions here, which have no effect.
    bool isVideoScaleAvailable(double) const override { return false; }
    std::optional<double> physicalPixelScale() const override { return std::nullopt; }
    void resizeToPhysicalPixels(bool) override { }
    bool canFitVideoToScreen() const override { return false; }
    void resizeVideoToFitScreen() override { }
    // The plain title comes back unchanged, without anything added for the scale or the flags.
    std::string videoSizeTitle(const std::string& title, double, bool, bool) const override { return title; }
    bool validateForgivingVideoSize(MenuItemState&, VideoSizePolicy::Kind, bool) const override { return false; }
    // The proposed size passes through untouched; the shape is kept by the resize rule that
    // applyResizeMode() gives the window.
    QSizeF constrainLiveResize(const QSizeF& size) const override { return size; }
    void liveResizeEnded() override { }

private:
    PlayerWindowController& player_;
    // Starts as the default mode, so the first playback state sets the window's rule only if its
    // mode differs from that default.
    PlayerResizeMode mode_;
    std::optional<double> replacementVideoHeight_;
};

// Clicks reported here have no effect on playback, and since no candidate is kept there is nothing
// to abandon, reconcile or cancel.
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
    // With no state here, a history snapshot that asks this coordinator carries the URL, pause
    // flag and window frame but no saved media state.
    std::optional<SavedMediaState> currentMediaState() const override { return std::nullopt; }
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

    // Both stay false even when the journal has entries, which agrees with undo() and redo() doing
    // nothing.
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    void undo() override { }
    void redo() override { }
    MediaSnapshot currentSnapshot() const override;
    // Hands out the member itself, so entries written through it persist here; the reference is
    // valid as long as this coordinator lives.
    MediaChangeHistory& journal() override { return journal_; }
    void clearSeekTransaction() override { }
    void beginSeek() override { }
    void finishSeek(double) override { }

private:
    PlayerWindowController& player_;
    MediaChangeHistory journal_;
};

class StandInFrameExportCoordinator final : public FrameExportCoordinating {
public:
    // An export request below starts nothing, so there is never a running export to report or
    // cancel.
    bool isExporting() const override { return false; }
    void exportFrame(PlaybackControlling&, double, QWidget*) override { }
    void cancel() override { }
    void setDirectoryURL(const std::optional<std::filesystem::path>&) override { }
};

class StandInSpeechAnalysisCoordinator final : public SpeechAnalysisCoordinating {
public:
    // Stays false after analyze() too, so a caller must not wait for it to become true.
    bool isAnalyzing() const override { return false; }
    void analyze(PlaybackControlling&, QWidget*) override { }
};

class StandInAutomatedDiagnosticsCoordinator final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    // Starting leaves isRunning() false and the progress none, so no run has to be cancelled
    // before the window goes.
    void start() override { }
    void cancel() override { }
    bool isRunning() const override { return false; }
    std::optional<int> progressPercent() const override { return std::nullopt; }
};

} // namespace orvan
