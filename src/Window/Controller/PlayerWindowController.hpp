#pragma once

#include "Controls/Keys/PlayerKeyBindingHost.hpp"
#include "Media/Opening/MediaReplacementBehavior.hpp"
#include "Platform/Desktop/NotificationCenter.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"
#include "Window/Controller/PlayerWindowControlling.hpp"
#include "Window/Views/MediaFilePanel.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvan {

class AutomatedPlaybackDiagnosticsHosting;
class ControlsView;
class DiagnosticsDisplayView;
class LoadedMediaFilePresenter;
class LocalMediaFileResolving;
class MediaOpenErrorPresenting;
class PersistenceStore;
class PlaybackControlling;
class PlayerAutomatedDiagnosticsHost;
class PlayerRootView;
class PlayerWindow;
class PlayerWindowEvents;
class PlaybackSpeedMenuPlayer;
class PrivacyShutterView;
class RemoteMediaCommanding;
class Scheduler;
class SleepPreventing;
class StatusDisplayView;
struct PlaybackDiagnosticsSnapshot;
struct PlaybackState;

// Everything the window controller is made with, so that a test can run the
// real controller on a fake playback and recording coordinators.
struct PlayerWindowDependencies {
    // The first playback, with no media loaded; its video view becomes the
    // window's.
    std::shared_ptr<PlaybackControlling> playback {};
    std::shared_ptr<PersistenceStore> persistence {};
    // Each call a new playback drawing into the same views; none reuses
    // the first playback for every file.
    std::function<std::shared_ptr<PlaybackControlling>()> playbackFactory {};
    std::shared_ptr<LocalMediaFileResolving> mediaFileResolver {};
    std::shared_ptr<MediaOpenErrorPresenting> openErrorPresenter {};
    std::shared_ptr<SleepPreventing> sleepPrevention {};
    std::shared_ptr<RemoteMediaCommanding> remoteCommands {};
    // Timers and the clock of the volume, navigation and history motions.
    Scheduler* scheduler = nullptr;
    bool automaticallySchedulesVolumeMotion = true;
    // The reason line for a file the playback could not play, from its message.
    std::function<std::string(const std::filesystem::path& file, const std::string& message)> explainLoadFailure {};
    // Where the policy's changes are announced.
    NotificationCenter* notifications = nullptr;
    // The Open panel, shown modally: the files chosen, none when cancelled;
    // none here shows Qt's own.
    std::function<std::optional<std::vector<std::filesystem::path>>(const MediaFilePanel::Request& request)>
        openPanel {};
    PlayerCoordinatorFactory coordinators = PlayerCoordinatorFactory::standIns();
};

// The one player window controller: the hub of the player. It owns the
// active playback, the window and its views, the persistence store, the
// system services and, made on first use, every coordinator of the window.
// Views report their input to it through the callbacks it installs, and
// every published state of the active playback fans out from it in one
// fixed order. It never shows its window while it is being made.
//
// It lives in a shared_ptr (made by create()): every closure it installs
// holds it weakly and does nothing once it is gone; its coordinators keep
// a plain back reference, since it owns them. Main thread only.
class PlayerWindowController final : public std::enable_shared_from_this<PlayerWindowController>,
                                     public PlayerWindowControlling,
                                     public PlayerKeyBindingHost {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<PlayerWindowController> create(PlayerWindowDependencies dependencies);
    PlayerWindowController(Key, PlayerWindowDependencies dependencies);
    ~PlayerWindowController() override;
    PlayerWindowController(const PlayerWindowController&) = delete;
    PlayerWindowController& operator=(const PlayerWindowController&) = delete;

    // The active playback; the setter only replaces the reference (media
    // replacement has wired the new one's callbacks already).
    const std::shared_ptr<PlaybackControlling>& playback() const { return playback_; }
    void setPlayback(std::shared_ptr<PlaybackControlling> playback) { playback_ = std::move(playback); }
    // A new, independent playback on the window's views; none without a factory.
    std::shared_ptr<PlaybackControlling> makePlayback() const;
    bool hasPlaybackFactory() const { return static_cast<bool>(playbackFactory_); }

    PersistenceStore& persistence() const { return *persistence_; }
    const LocalMediaFileResolving& mediaFileResolver() const { return *mediaFileResolver_; }
    MediaOpenErrorPresenting& openErrorPresenter() const { return *openErrorPresenter_; }
    Scheduler& scheduler() const { return scheduler_; }
    // Whether the volume's key motion runs a timer of its own (tests step it).
    bool automaticallySchedulesVolumeMotion() const { return automaticallySchedulesVolumeMotion_; }
    const std::function<std::string(const std::filesystem::path&, const std::string&)>& explainLoadFailure() const
    {
        return explainLoadFailure_;
    }

    PlayerWindow& playerWindow() const { return *window_; }
    PlayerRootView& rootView() const;
    PrivacyShutterView& privacyShutterView() const { return *privacyShutterView_; }
    ControlsView& controlsView() const { return *controlsView_; }
    StatusDisplayView& statusDisplayView() const { return *statusDisplayView_; }
    DiagnosticsDisplayView& diagnosticsDisplayView() const { return *diagnosticsDisplayView_; }

    // The coordinators, each made on its first read and kept for the
    // controller's life.
    PlayerGeometryCoordinating& geometry();
    PlayerPresentationCoordinating& presentation();
    VolumeCoordinating& volumeCoordinator();
    ProjectionCoordinating& projectionCoordinator();
    VideoClickPlaybackCoordinating& videoClicks();
    PlayerNavigationCoordinating& navigation() override;
    std::shared_ptr<PlayerNavigationCoordinating> sharedNavigation();
    PlayerPersistenceCoordinating& sessionPersistence();
    MediaHistoryCoordinating& history();
    MediaReplacementCoordinating& mediaReplacement();
    PlayerGestureCoordinating& gestures();
    FrameExportCoordinating& frameExportCoordinator();
    SpeechAnalysisCoordinating& speechAnalysisCoordinator();
    AutomatedPlaybackDiagnosticsCoordinating& automatedPlaybackDiagnosticsCoordinator();
    TrackSelectionCoordinating& trackSelection();
    // What the automated diagnostics drive the player through; it goes
    // with the window.
    std::weak_ptr<AutomatedPlaybackDiagnosticsHosting> automatedDiagnosticsHost() const;

    // Flags of the window.
    bool isFileDragActive() const { return isFileDragActive_; }
    bool hasSizedCurrentFile() const { return hasSizedCurrentFile_; }
    void setHasSizedCurrentFile(bool sized) { hasSizedCurrentFile_ = sized; }
    bool isColorProfileApplied() const { return isColorProfileApplied_; }
    bool privacyShutterIsActive() const { return privacyShutterIsActive_; }
    bool applicationIsActive() const { return applicationIsActive_; }
    bool playerWindowIsKey() const { return playerWindowIsKey_; }
    bool playerHasFocus() const { return applicationIsActive_ && playerWindowIsKey_; }
    // Stealth mode is in force: the policy offers it and the user chose it.
    bool isStealthMode() const;

    // Small operations the coordinators call.
    std::optional<std::uint32_t> activeProjectionDisplayID();
    bool isExportingFrame();
    void attachSubtitleFiles(const std::vector<std::filesystem::path>& urls);
    void cancelGestureInteraction();
    void stopProjection();
    void selectVideoTrackPreservingPresentation(std::int64_t id);
    // The content height an opening video keeps: none for its natural size
    // (asked for, or after a sound file left the empty window short), else
    // the last video's height, else the empty window's.
    std::optional<double> videoHeightReferenceForOpen(bool useNaturalVideoSize);

    // The fan-out of the active playback's states.
    void handleActivePlaybackState(const PlaybackState& state, bool preservesControlsDuringTransition,
        bool isRequestedMedia);
    void applyUserFacingPlaybackState(UserFacingPlaybackState state);
    void engagePrivacyShutterIfNeeded();
    void revealPrivacyShutter();
    void applyMediaIdentityAndVisibility(const PlaybackState& state);
    void updateDiagnosticsDisplay();
    void showPlaybackDiagnostics(const PlaybackDiagnosticsSnapshot& snapshot);

    // What media replacement asks of the window while it opens a file:
    // whether it starts paused, whether a file is the one playing now.
    bool shouldPauseIncomingMedia() const;
    bool isCurrentPlayingMedia(const std::filesystem::path& url) const;
    void setPrivacyShutterIsActive(bool active) { privacyShutterIsActive_ = active; }
    // Following the open file on disk: from each successful open until the
    // next one or the unload.
    void trackLoadedMediaFile();
    void stopTrackingLoadedMediaFile();
    // The presenter of the file followed now; none while nothing is.
    const std::shared_ptr<LoadedMediaFilePresenter>& loadedMediaFilePresenter() const
    {
        return loadedMediaFilePresenter_;
    }
    // The main menu revalidates its items now.
    void revalidateMenus();

    // A file could not be played while nothing else played, and the window
    // closed: the program ends with that failure's status.
    bool closedAfterFailedOpen() const { return closedAfterFailedOpen_; }
    void closeAfterFailedOpen();

    // The full open, which the plain open, the launch's restore and the
    // history's steps compose: the file resolved, the one playing now
    // dropped, a failure's alert only when asked for.
    void open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady, bool useNaturalVideoSize,
        const MediaReplacementBehavior& behavior, bool showsErrors);

    // The shell's player.
    QWidget* window() const override;
    void showWindow() override;
    void open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady,
        bool useNaturalVideoSize) override;
    bool restoreLastSessionIfAvailable() override;
    void closeMedia(bool recordHistory, const std::optional<MediaHistoryNavigation>& navigation) override;
    void prepareForTermination() override;
    void applicationFocusChanged(bool isActive) override;
    void setOnWindowClosed(std::function<void()> onWindowClosed) override;
    void setOnMenusNeedRevalidation(std::function<void()> revalidate) override
    {
        onMenusNeedRevalidation_ = std::move(revalidate);
    }
    void perform(const MenuItemState& item) override;
    bool validateMenuItem(MenuItemState& item) override;
    std::vector<std::unique_ptr<QAction>> trackMenuItems(MenuTrackKind kind) override;
    void refreshTrackList() override;
    std::string projectionMenuTitle() override;
    std::vector<MenuItemState> colorProfileMenuItems() const override;
    std::vector<std::filesystem::path> recentDocumentURLs() const override;
    std::unique_ptr<QAction> playbackSpeedRow(QMenu& menu) override;

    // The menus the controller builds itself (PlayerWindowControllerMenus.cpp):
    // the video's context menu (none without media), and the colour
    // conversion switch, offered only for two known, different profiles.
    std::unique_ptr<QMenu> contextMenu();
    std::optional<MenuItemState> colorProfileConversionMenuItem() const;
    bool canToggleColorProfile() const;
    bool canToggleSubtitles() const;
    void setColorProfileApplied(bool applied) { isColorProfileApplied_ = applied; }

    void analyzeAudioForSpeech();

    // The window became key or stopped being key.
    void windowKeyChanged(bool isKey);
    // Focus, from the application's activation and the window's: gaining
    // it lets the pointer's place decide the controls; losing it drops a
    // pending click, releases held keys, hides a video's controls, shows
    // the cursor and may engage the shutter.
    void focusStateChanged();

    // The key table's player (PlayerWindowControllerKeys.cpp): what the
    // keys do whose coordinators do not serve them yet.
    PlaybackState playbackState() const override;
    void toggleFullScreen() override;
    void toggleControls() override;
    void beginKeyboardSeekIndicatorHold() override;
    void endKeyboardSeekIndicatorHold() override;
    void toggleProjection() override;
    void resizeToActualSizeAndCenter() override;
    void beginKeyboardVolumeAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers) override;
    void beginContinuousKeyboardVolumeAdjustment() override;
    void endKeyboardVolumeAdjustment(std::uint16_t keyCode) override;
    void endActiveKeyboardVolumeAdjustment() override;
    void keyboardVolumeModifiersChanged(KeyModifierFlags modifiers) override;
    void toggleMute() override;
    void beginMuteKeyHold() override;
    void endMuteKeyHold() override;

    // The track commands (PlayerWindowControllerTracks.cpp).
    void toggleSubtitles() override;
    void selectAdjacentAudioTrack(bool forward) override;
    void selectAdjacentVideoTrack(bool forward) override;
    void selectAdjacentSubtitleTrack(bool forward) override;
    // A track item's choice; nothing for an item without an integer id.
    void chooseTrack(MenuTrackKind kind, const MenuRepresentedObject& represented);
    // The track commands of the menus: false (none) for another command.
    bool performTrackCommand(const MenuItemState& item);
    std::optional<bool> validateTrackCommand(MenuItemState& item);

    // The media commands (PlayerWindowControllerMediaCommands.cpp). Of a
    // list of files, the first media file is the one to open and every
    // subtitle file goes with it, or onto the media playing now.
    // A new file drag's decision, true to keep it; its drop, true when taken.
    bool beginFilesDragCandidate(const std::vector<std::filesystem::path>& urls);
    bool acceptFilesDrop(const std::vector<std::filesystem::path>& urls);
    void openMediaAndAttachSubtitles(const std::vector<std::filesystem::path>& urls);
    void openDocument();
    void pasteMedia();
    void openRecent(const MenuRepresentedObject& represented);
    void clearRecentDocuments();
    void undoMediaChange();
    void redoMediaChange();
    void toggleStealthMode();
    // Read only as the Edit menu opens or the paste key is pressed.
    bool pasteboardHasFileURLs() const;

private:
    friend class PlayerWindowEvents;

    // Closing keeps the playback for the next file; termination ends it.
    enum class MediaUnloadDisposition { unload,
        shutdown };
    // What the empty window is made from, read before the unload tears
    // anything down.
    struct MediaUnloadContext {
        // What was shown; no file when only an open was in flight.
        MediaSnapshot snapshot;
        bool wasAudio = false;
        // The windowed frame, also in the full screen.
        std::optional<QRectF> preservedWindowFrame;
    };
    // None when there was nothing to unload.
    std::optional<MediaUnloadContext> unloadMedia(MediaUnloadDisposition disposition);
    void updateWindowAfterMediaClose(const MediaUnloadContext& context);

    void configure();
    void configureWindow();
    void configureKeyboardHandling();
    void configureViews();
    void installViewCallbacks();
    void displayTick();
    void configurePlayback();
    void observeNotifications();
    void screenParametersChanged();

    // Steps of the fan-out.
    void traceAndReconcilePlaybackState(const PlaybackState& state);
    void updateTransportOwners(const PlaybackState& state, bool mediaChanged);
    void updateMediaOwners(const PlaybackState& state, bool isRequestedMedia);
    // The followed file moved on disk: everything that names it follows.
    void loadedMediaFileMoved(const std::filesystem::path& from, const std::filesystem::path& to);

    // A closure that runs only while the controller exists.
    template <class Action>
    auto weakly(Action action);

    std::shared_ptr<PlaybackControlling> playback_;
    std::function<std::shared_ptr<PlaybackControlling>()> playbackFactory_;
    std::shared_ptr<PersistenceStore> persistence_;
    std::shared_ptr<LocalMediaFileResolving> mediaFileResolver_;
    std::shared_ptr<MediaOpenErrorPresenting> openErrorPresenter_;
    std::shared_ptr<RemoteMediaCommanding> remoteCommands_;
    std::shared_ptr<SleepPreventing> sleepPrevention_;
    Scheduler& scheduler_;
    bool automaticallySchedulesVolumeMotion_;
    std::function<std::string(const std::filesystem::path&, const std::string&)> explainLoadFailure_;
    NotificationCenter* notifications_;
    std::function<std::optional<std::vector<std::filesystem::path>>(const MediaFilePanel::Request&)> openPanel_;
    PlayerCoordinatorFactory factory_;

    std::unique_ptr<PlayerWindow> window_;
    PrivacyShutterView* privacyShutterView_ = nullptr;
    ControlsView* controlsView_ = nullptr;
    StatusDisplayView* statusDisplayView_ = nullptr;
    DiagnosticsDisplayView* diagnosticsDisplayView_ = nullptr;
    std::unique_ptr<PlayerWindowEvents> windowEvents_;

    std::unique_ptr<PlayerGeometryCoordinating> geometry_;
    std::unique_ptr<PlayerPresentationCoordinating> presentation_;
    std::unique_ptr<VolumeCoordinating> volumeCoordinator_;
    std::unique_ptr<ProjectionCoordinating> projectionCoordinator_;
    std::unique_ptr<VideoClickPlaybackCoordinating> videoClicks_;
    std::shared_ptr<PlayerNavigationCoordinating> navigation_;
    std::unique_ptr<PlayerPersistenceCoordinating> sessionPersistence_;
    std::unique_ptr<MediaHistoryCoordinating> history_;
    std::unique_ptr<MediaReplacementCoordinating> mediaReplacement_;
    std::unique_ptr<PlayerGestureCoordinating> gestures_;
    std::unique_ptr<FrameExportCoordinating> frameExportCoordinator_;
    std::unique_ptr<SpeechAnalysisCoordinating> speechAnalysisCoordinator_;
    std::unique_ptr<AutomatedPlaybackDiagnosticsCoordinating> automatedPlaybackDiagnosticsCoordinator_;
    std::unique_ptr<TrackSelectionCoordinating> trackSelection_;
    std::shared_ptr<LoadedMediaFilePresenter> loadedMediaFilePresenter_;
    // What the speed rows hold weakly: gone with the controller.
    std::shared_ptr<PlaybackSpeedMenuPlayer> speedRowPlayer_;
    std::shared_ptr<PlayerAutomatedDiagnosticsHost> automatedDiagnosticsHost_;

    bool isFileDragActive_ = false;
    bool hasSizedCurrentFile_ = false;
    bool isColorProfileApplied_ = true;
    bool privacyShutterIsActive_ = false;
    bool applicationIsActive_ = false;
    bool playerWindowIsKey_ = false;
    bool closedAfterFailedOpen_ = false;
    bool preparedForTermination_ = false;
    std::function<void()> onWindowClosed_;
    std::function<void()> onMenusNeedRevalidation_;
    NotificationCenter::Observation policyObserver_;
};

} // namespace orvan

namespace orvan {

template <class Action>
auto PlayerWindowController::weakly(Action action)
{
    return [weak = weak_from_this(), action = std::move(action)](auto&&... arguments) {
        using Result = decltype(action(std::declval<PlayerWindowController&>(), arguments...));
        if (const auto self = weak.lock())
            return action(*self, std::forward<decltype(arguments)>(arguments)...);
        if constexpr (!std::is_void_v<Result>)
            return Result {};
    };
}

} // namespace orvan
