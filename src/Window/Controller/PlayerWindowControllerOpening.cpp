// Putting media into the window and taking it out again: the opens, the
// launch's return to the last session, closing with its undo step and the
// empty window it leaves, and the teardown before the program ends.
#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/PlayerWindowEvents.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/PlayerRootView.hpp"

namespace orvan {

namespace {

// The launch's return to the last session is the one open that records
// neither history nor a recent document.
bool isLaunchRestore(const MediaReplacementBehavior& behavior)
{
    return !behavior.historyBefore && !behavior.historyNavigation && !behavior.recordsRecentDocument;
}

} // namespace

// MARK: - Opening

void PlayerWindowController::open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady,
    bool useNaturalVideoSize)
{
    // A second open during a replacement keeps the first one's undo origin.
    const MediaReplacementBehavior behavior {
        .historyBefore = mediaReplacement().historyOrigin(history().currentSnapshot()),
        .targetPaused = shouldPauseIncomingMedia(),
        .recordsRecentDocument = !isStealthMode(),
        .showsErrors = true,
    };
    open(url, revealWindowWhenReady, useNaturalVideoSize, behavior, true);
}

void PlayerWindowController::open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady,
    bool useNaturalVideoSize, const MediaReplacementBehavior& behavior, bool showsErrors)
{
    if (!url)
        return;
    const auto resolution = mediaFileResolver_->resolve(*url);
    if (const auto* resolved = std::get_if<std::filesystem::path>(&resolution)) {
        // The file already playing is not opened again.
        if (!isCurrentPlayingMedia(*resolved))
            mediaReplacement().beginOpen(*resolved, revealWindowWhenReady, useNaturalVideoSize, behavior);
        return;
    }
    const auto& failure = std::get<LocalMediaFileResolutionFailure>(resolution);
    // Subtitles dropped with this file must not go with the next one.
    trackSelection().takePendingDropSubtitleURLs();
    if (showsErrors) {
        Log::write("could not open " + url->string() + ": " + failure.reason());
        openErrorPresenter_->presentOpenError(*url, failure.reason());
        // A window never shown (the launch's own file) has nothing to show
        // instead; one already on screen stays as it was.
        if (revealWindowWhenReady && !playback_->state().hasMedia() && !mediaReplacement().hasPendingMedia())
            closeAfterFailedOpen();
    }
    if (isLaunchRestore(behavior))
        persistence_->setLastMediaSession(std::nullopt);
}

bool PlayerWindowController::restoreLastSessionIfAvailable()
{
    if (isStealthMode())
        return false;
    const auto session = persistence_->lastMediaSession();
    if (!session)
        return false;
    // The resolved path serves as the test only: the open resolves again.
    if (!std::holds_alternative<std::filesystem::path>(mediaFileResolver_->resolve(session->url))) {
        persistence_->setLastMediaSession(std::nullopt);
        return false;
    }
    // A frame that does not read strictly is the window's current one.
    const QRectF frame = geometry().fittedRestorationFrame(std::string_view(session->windowFrame));
    const MediaReplacementBehavior behavior {
        .targetMediaState = session->mediaState,
        .targetPaused = true,
        .targetWindowFrame = frame,
        .recordsRecentDocument = false,
        .showsErrors = false,
    };
    open(session->url, true, false, behavior, false);
    return true;
}

// MARK: - Closing

void PlayerWindowController::closeMedia(bool recordHistory, const std::optional<MediaHistoryNavigation>& navigation)
{
    const auto context = unloadMedia(MediaUnloadDisposition::unload);
    // The empty window has nothing to close, not even a history index to move.
    if (!context)
        return;
    updateWindowAfterMediaClose(*context);
    persistence_->setLastMediaSession(std::nullopt);
    frameExportCoordinator().setDirectoryURL(std::nullopt);
    MediaChangeHistory& journal = history().journal();
    if (recordHistory && !isStealthMode() && context->snapshot.url)
        journal.record("Close Media", context->snapshot, MediaSnapshot::empty);
    if (isStealthMode()) {
        journal.removeAll();
        history().clearSeekTransaction();
    }
    if (navigation)
        journal.complete(*navigation);
    revalidateMenus();
    presentation().showCursor();
}

std::optional<PlayerWindowController::MediaUnloadContext> PlayerWindowController::unloadMedia(
    MediaUnloadDisposition disposition)
{
    videoClicks().cancel();
    MediaReplacementCoordinating& replacement = mediaReplacement();
    const PlaybackState state = playback_->state();
    const bool isEmpty = !state.url && !replacement.hasPendingMedia() && !replacement.hasDragCandidate();
    if (isEmpty && disposition == MediaUnloadDisposition::unload)
        return std::nullopt;

    // Read before anything is torn down.
    const auto restored = geometry().restoredWindowFrame();
    const bool inPresentation = geometry().resizeMode().kind == PlayerResizeMode::Kind::presentation;
    const MediaUnloadContext context {
        .snapshot = history().currentSnapshot(),
        .wasAudio = state.url && state.mediaKind == MediaKind::audio,
        .preservedWindowFrame = inPresentation && restored ? *restored : QRectF(window_->geometry()),
    };

    automatedPlaybackDiagnosticsCoordinator().cancel();
    frameExportCoordinator().cancel();
    gestures().cancel();
    ScrubbingOperations::cancelScrubbing(navigation());
    navigation().cancelKeyboardNavigation();
    // Held keys let go with the media they acted on.
    navigation().keyBindingRouter().cancelAll(*this);
    replacement.cancelDragCandidate();
    projectionCoordinator().stop(replacement.livePlaybacks());
    presentation().resetForMediaUnload();
    volumeCoordinator().cancelAndHide();
    stopTrackingLoadedMediaFile();
    replacement.prepareForUnload();

    // The video view stays in the window, which owns it, hidden: taken out,
    // its drawing surface would go with it.
    QWidget* video = playback_->videoView();
    if (disposition == MediaUnloadDisposition::shutdown) {
        playback_->shutdown();
        if (video)
            video->hide();
    } else {
        // While the playback still names the file and its position.
        sessionPersistence().saveCurrentMediaState();
        if (video)
            video->hide();
        playback_->unload();
    }
    return context;
}

void PlayerWindowController::updateWindowAfterMediaClose(const MediaUnloadContext& context)
{
    // No choice of the closed file waits for the next one.
    trackSelection().clearPendingSelection();
    geometry().setReplacementVideoHeight(std::nullopt);
    hasSizedCurrentFile_ = false;
    geometry().setCurrentVideoSize(std::nullopt);
    presentation().finishMediaTransition();
    // Out of the full screen, resizing freely, the title strip shown.
    presentation().forceWindowedAfterMediaClose();
    if (context.preservedWindowFrame) {
        window_->setGeometry(context.preservedWindowFrame->toRect());
        rootView().setFocus();
    }
    presentation().updateFullScreenButtonAvailability();
    // A sound file's short window is no height for the next video.
    geometry().setEmptyWindowHeightIsAudioDerived(context.wasAudio);
    privacyShutterIsActive_ = false;
    applyMediaIdentityAndVisibility(playback_->state());
}

// MARK: - Termination

void PlayerWindowController::prepareForTermination()
{
    // The shell and the window's owner may both ask.
    if (preparedForTermination_)
        return;
    preparedForTermination_ = true;
    sessionPersistence().saveAll();
    unloadMedia(MediaUnloadDisposition::shutdown);
    // The key filter and the screens' observation.
    windowEvents_.reset();
    if (sleepPrevention_)
        sleepPrevention_->setActive(false);
    if (remoteCommands_)
        remoteCommands_->shutdown();
}

} // namespace orvan
