#include "Media/Opening/MediaReplacementCoordinator.hpp"

#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Log.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Model/State/PlaybackStateOwning.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <algorithm>
#include <utility>

namespace orvan {

MediaReplacementCoordinator::MediaReplacementCoordinator(PlayerWindowController& player)
    : player_(player)
    , alive_(std::make_shared<MediaReplacementCoordinator*>(this))
{
}

MediaReplacementCoordinator::~MediaReplacementCoordinator() = default;

std::unique_ptr<MediaReplacementCoordinating> MediaReplacementCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<MediaReplacementCoordinator>(player);
}

bool MediaReplacementCoordinator::isCurrent(const Engine& engine) const
{
    return engine && engine == player_.playback();
}

// MARK: - Reads and small operations

MediaSnapshot MediaReplacementCoordinator::historyOrigin(const MediaSnapshot& fallback) const
{
    if (behavior_ && behavior_->historyBefore)
        return *behavior_->historyBefore;
    return fallback;
}

std::vector<std::shared_ptr<PlaybackControlling>> MediaReplacementCoordinator::livePlaybacks() const
{
    std::vector<Engine> live;
    for (const Engine& each : { player_.playback(), stagingPlayback_, retiringPlayback_, dragCandidatePlayback() }) {
        if (each && std::find(live.begin(), live.end(), each) == live.end())
            live.push_back(each);
    }
    return live;
}

void MediaReplacementCoordinator::setColorProfileEnabled(bool enabled)
{
    for (const Engine& each : { stagingPlayback_, retiringPlayback_, dragCandidatePlayback() }) {
        if (each)
            each->setColorProfileEnabled(enabled);
    }
}

void MediaReplacementCoordinator::relocateHistoryReferences(const std::filesystem::path& from,
    const std::filesystem::path& to)
{
    if (behavior_ && behavior_->historyBefore && behavior_->historyBefore->url == from)
        behavior_->historyBefore->url = to;
    if (outgoingPlaybackSnapshot_ && outgoingPlaybackSnapshot_->mediaURL == from)
        outgoingPlaybackSnapshot_->mediaURL = to;
}

void MediaReplacementCoordinator::prepareForUnload()
{
    discardStagingPlayback();
    discardRetiringPlayback(true);
    cancelDragCandidate();
    shutDownDeferredPlaybacks();
    requestedURL_.reset();
    readyVideoURL_.reset();
    behavior_.reset();
    outgoingPlaybackSnapshot_.reset();
    sizingBeforeOpen_.reset();
    revealsWindowAfterCommit_ = false;
    isTransitioning_ = false;
    preservesControlsDuringTransition_ = false;
}

// MARK: - Dragged files

std::shared_ptr<PlaybackControlling> MediaReplacementCoordinator::dragCandidatePlayback() const
{
    return dragCandidate_ ? dragCandidate_->playback : nullptr;
}

bool MediaReplacementCoordinator::isDragCandidate(const Engine& engine) const
{
    return engine && dragCandidate_ && dragCandidate_->playback == engine;
}

// The dragged file starts loading at once, beside the media on screen: its
// saved subtitle choice goes to its own playback only, and the window's
// choices wait until it is dropped.
bool MediaReplacementCoordinator::beginDragCandidate(const std::filesystem::path& url)
{
    if (isTransitioning_ || !player_.hasPlaybackFactory())
        return false;
    cancelDragCandidate();
    const auto resolution = player_.mediaFileResolver().resolve(url);
    const auto* resolved = std::get_if<std::filesystem::path>(&resolution);
    if (!resolved || player_.isCurrentPlayingMedia(*resolved))
        return false;
    const Engine engine = player_.makePlayback();
    if (!engine)
        return false;
    dragCandidate_ = DragCandidate { .playback = engine, .originalURL = url.lexically_normal(), .url = *resolved };
    configureCallbacks(engine);
    engine->setBackgroundPreloading(true);
    const std::optional<SavedMediaState> saved = player_.persistence().mediaState(*resolved);
    if (saved && saved->subtitleTrackID)
        engine->selectSubtitleTrack(*saved->subtitleTrackID);
    engine->setSubtitlesVisible(saved && saved->subtitlesVisible == true);
    // A copy: a load that fails at once removes the candidate.
    const std::filesystem::path file = *resolved;
    engine->load(file, saved ? std::optional<double>(saved->position) : std::nullopt,
        saved ? saved->preferredSpeed : 1.0, player_.shouldPauseIncomingMedia(), saved && saved->isAtEnd);
    return isDragCandidate(engine);
}

void MediaReplacementCoordinator::cancelDragCandidate()
{
    const auto candidate = std::exchange(dragCandidate_, std::nullopt);
    if (!candidate)
        return;
    // The subtitle files dropped with it wait for it alone: they never join
    // whatever opens next.
    if (candidate->dropRequested)
        player_.trackSelection().takePendingDropSubtitleURLs();
    candidate->playback->shutdown();
}

bool MediaReplacementCoordinator::acceptDrop(const std::filesystem::path& url)
{
    if (!dragCandidate_ || url.lexically_normal() != dragCandidate_->originalURL)
        return false;
    dragCandidate_->dropRequested = true;
    if (dragCandidate_->recognized)
        promoteDragCandidate();
    return true;
}

// No state of the candidate ever reaches the window: it only tells that the
// file is one the player can show.
void MediaReplacementCoordinator::dragCandidateStateChanged(const PlaybackState& state)
{
    if (state.url != dragCandidate_->url || state.mediaKind == MediaKind::unknown)
        return;
    if (!dragCandidate_->recognized) {
        dragCandidate_->recognized = true;
        player_.rootView().setFileDragAcceptance(FileDragAcceptance::accepted);
    }
    if (dragCandidate_->dropRequested)
        promoteDragCandidate();
}

void MediaReplacementCoordinator::dragCandidateFrameReady(const std::filesystem::path& url)
{
    if (url != dragCandidate_->url)
        return;
    dragCandidate_->videoReady = true;
    if (dragCandidate_->dropRequested && dragCandidate_->recognized)
        promoteDragCandidate();
}

// The dropped file opens as any other would, from where its playback has
// got to: one that has loaded commits at once (sound) or starts its
// renderer switch (a video with its picture prepared).
void MediaReplacementCoordinator::promoteDragCandidate()
{
    if (!dragCandidate_ || !dragCandidate_->dropRequested || !dragCandidate_->recognized)
        return;
    const DragCandidate candidate = *std::exchange(dragCandidate_, std::nullopt);
    const Engine& engine = candidate.playback;
    const bool paused = player_.shouldPauseIncomingMedia();
    engine->setBackgroundPreloading(false);
    engine->setProjectionRenderingEnabled(player_.activeProjectionDisplayID().has_value());
    engine->setColorProfileEnabled(player_.isColorProfileApplied());
    MediaHistoryCoordinating& history = player_.history();
    behavior_ = MediaReplacementBehavior {
        .historyBefore = history.currentSnapshot(),
        .targetPaused = paused,
        .recordsRecentDocument = !player_.isStealthMode(),
        .showsErrors = true,
    };
    sizingBeforeOpen_ = SizingBeforeOpen {
        .hasSizedCurrentFile = player_.hasSizedCurrentFile(),
        .currentVideoSize = player_.geometry().currentVideoSize(),
        .replacementVideoHeight = player_.geometry().replacementVideoHeight(),
    };
    PlayerNavigationCoordinating& navigation = player_.navigation();
    outgoingPlaybackSnapshot_ = CancelledPlaybackToggleSnapshot::performing(navigation, [&] {
        // What every open ends first.
        player_.automatedPlaybackDiagnosticsCoordinator().cancel();
        player_.frameExportCoordinator().cancel();
        navigation.cancelKeyboardNavigation();
        attachPermanentVideoViewIfNeeded();
        // A dropped file never brings the window forward.
        revealsWindowAfterCommit_ = false;
        player_.geometry().setReplacementVideoHeight(player_.videoHeightReferenceForOpen(false));
        player_.sessionPersistence().saveCurrentMediaState();
        beginTransition();
        player_.playback()->setPaused(true);
    });
    requestedURL_ = candidate.url;
    readyVideoURL_ = candidate.videoReady ? std::optional(candidate.url) : std::nullopt;
    player_.setHasSizedCurrentFile(false);
    player_.geometry().setCurrentVideoSize(std::nullopt);
    player_.trackSelection().restorePendingSelection(player_.persistence().mediaState(candidate.url));
    discardStagingPlayback();
    stagingPlayback_ = engine;
    // Its load began with the pause decision of the drag's start.
    engine->setPendingLoadPaused(paused);
    const PlaybackState outgoing = player_.playback()->state();
    engine->setVolume(outgoing.volume);
    engine->setMuted(outgoing.isMuted);
    stateChanged(engine->state(), engine);
}

// MARK: - Opening

void MediaReplacementCoordinator::beginOpen(const std::filesystem::path& url, bool revealWindowWhenReady,
    bool useNaturalVideoSize, const MediaReplacementBehavior& behavior)
{
    PlayerNavigationCoordinating& navigation = player_.navigation();
    if (!requestedURL_)
        sizingBeforeOpen_ = SizingBeforeOpen {
            .hasSizedCurrentFile = player_.hasSizedCurrentFile(),
            .currentVideoSize = player_.geometry().currentVideoSize(),
            .replacementVideoHeight = player_.geometry().replacementVideoHeight(),
        };
    // The snapshot reads the outgoing media before the preparation and the
    // interaction after it, so it carries this open's interaction.
    outgoingPlaybackSnapshot_ = CancelledPlaybackToggleSnapshot::performing(navigation, [&] {
        player_.automatedPlaybackDiagnosticsCoordinator().cancel();
        player_.frameExportCoordinator().cancel();
        navigation.cancelKeyboardNavigation();
        cancelDragCandidate();
        attachPermanentVideoViewIfNeeded();
        behavior_ = behavior;
        // A later open never withdraws a reveal an earlier one asked for.
        revealsWindowAfterCommit_ = revealWindowWhenReady || revealsWindowAfterCommit_;
        player_.geometry().setReplacementVideoHeight(player_.videoHeightReferenceForOpen(useNaturalVideoSize));
        player_.sessionPersistence().saveCurrentMediaState();
        beginTransition();
        player_.playback()->setPaused(true);
    });
    requestedURL_ = url;
    readyVideoURL_.reset();
    player_.setHasSizedCurrentFile(false);
    player_.geometry().setCurrentVideoSize(std::nullopt);
    const std::optional<SavedMediaState> saved
        = behavior.targetMediaState ? behavior.targetMediaState : player_.persistence().mediaState(url);
    player_.trackSelection().restorePendingSelection(saved);

    Engine target = player_.playback();
    if (player_.hasPlaybackFactory()) {
        // An open still staging is abandoned.
        discardStagingPlayback();
        if (Engine staging = player_.makePlayback()) {
            const PlaybackState outgoing = target->state();
            stagingPlayback_ = staging;
            configureCallbacks(staging);
            staging->setProjectionRenderingEnabled(player_.activeProjectionDisplayID().has_value());
            staging->setColorProfileEnabled(player_.isColorProfileApplied());
            staging->setVolume(outgoing.volume);
            staging->setMuted(outgoing.isMuted);
            target = std::move(staging);
        }
    }
    if (saved && saved->subtitleTrackID)
        target->selectSubtitleTrack(*saved->subtitleTrackID);
    target->setSubtitlesVisible(saved && saved->subtitlesVisible == true);
    target->load(url, saved ? std::optional<double>(saved->position) : std::nullopt,
        saved ? saved->preferredSpeed : 1.0, behavior.targetPaused, saved && saved->isAtEnd);
}

void MediaReplacementCoordinator::beginTransition()
{
    PlayerNavigationCoordinating& navigation = player_.navigation();
    navigation.invalidateDelayedPlaybackRestoration();
    player_.gestures().cancel();
    ScrubbingOperations::cancelScrubbing(navigation);
    preservesControlsDuringTransition_ = player_.playback()->state().url.has_value();
    isTransitioning_ = true;
    player_.volumeCoordinator().cancelAndHide();
    player_.presentation().beginMediaTransition();
}

void MediaReplacementCoordinator::attachPermanentVideoViewIfNeeded()
{
    QWidget* video = player_.playback()->videoView();
    if (!video || video->parentWidget())
        return;
    PlayerRootView& root = player_.rootView();
    video->setParent(&root);
    // Clicks and drags on the picture are the root view's.
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    video->setGeometry(root.rect());
    video->show();
    // Beneath the shutter, the strip and everything else of the window.
    video->lower();
}

bool MediaReplacementCoordinator::isReadyToCommit(const PlaybackState& state, const Engine& engine) const
{
    if (!requestedURL_)
        return true;
    const bool isLoadingEngine = stagingPlayback_ ? engine == stagingPlayback_ : isCurrent(engine);
    if (state.url != requestedURL_ || !isLoadingEngine || state.mediaKind == MediaKind::unknown)
        return false;
    return state.mediaKind != MediaKind::video || readyVideoURL_ == requestedURL_;
}

// MARK: - Reports of the playbacks

void MediaReplacementCoordinator::stateChanged(const PlaybackState& state, const Engine& engine)
{
    if (isDragCandidate(engine)) {
        dragCandidateStateChanged(state);
        return;
    }
    if (stagingPlayback_ && engine == stagingPlayback_) {
        if (!isReadyToCommit(state, engine))
            return;
        if (state.mediaKind == MediaKind::audio) {
            promoteStagingPlayback(engine, false);
            applyActiveStateAndCommitIfNeeded(state);
        } else if (!renderingStagingPlayback_) {
            startRendererSwitch(state, engine);
        }
        return;
    }
    if (!isCurrent(engine))
        return;
    // The outgoing media's own states (its pause, for one) stay hidden.
    if (isTransitioning_ && stagingPlayback_)
        return;
    if (isReadyToCommit(state, engine))
        applyActiveStateAndCommitIfNeeded(state);
}

void MediaReplacementCoordinator::startRendererSwitch(const PlaybackState& state, const Engine& engine)
{
    renderingStagingPlayback_ = engine;
    const QSizeF videoSize = state.videoSize ? QSizeF(state.videoSize->width, state.videoSize->height) : QSizeF(0, 0);
    const QSizeF viewport = player_.geometry().incomingVideoViewport(videoSize,
        behavior_ ? behavior_->targetWindowFrame : std::nullopt);
    const double offset = player_.presentation().initialSubtitleOffset(viewport,
        state.videoSize ? std::optional<QSizeF>(videoSize) : std::nullopt);
    const std::weak_ptr<MediaReplacementCoordinator*> alive = alive_;
    const std::weak_ptr<PlaybackControlling> weakEngine = engine;
    // The first picture already has its subtitles lifted clear of the
    // controls; until it is published the outgoing playback keeps rendering.
    engine->prepareSubtitleMarginOffset(offset, [this, alive, weakEngine] {
        const Engine prepared = weakEngine.lock();
        if (!alive.lock() || !rendererSwitchIsStillWanted(prepared))
            return;
        prepared->activateVideoRenderer([this, alive, weakEngine] {
            const Engine published = weakEngine.lock();
            if (!alive.lock() || !rendererSwitchIsStillWanted(published))
                return;
            renderingStagingPlayback_.reset();
            promoteStagingPlayback(published, true);
            applyActiveStateAndCommitIfNeeded(published->state());
        });
    });
}

bool MediaReplacementCoordinator::rendererSwitchIsStillWanted(const Engine& engine) const
{
    return engine && renderingStagingPlayback_ == engine && stagingPlayback_ == engine
        && requestedURL_ == engine->state().url;
}

void MediaReplacementCoordinator::videoFrameReady(const std::filesystem::path& url, const Engine& engine)
{
    if (isDragCandidate(engine)) {
        dragCandidateFrameReady(url);
        return;
    }
    const bool isLoadingEngine = stagingPlayback_ ? engine == stagingPlayback_ : isCurrent(engine);
    if (requestedURL_ != url || !isLoadingEngine)
        return;
    readyVideoURL_ = url;
    stateChanged(engine->state(), engine);
}

void MediaReplacementCoordinator::loadFailed(const std::filesystem::path& url, const std::string& message,
    const Engine& engine)
{
    // The current playback failing outside any open (a decoder recovery
    // that failed) empties itself first.
    if (isCurrent(engine) && !requestedURL_ && !engine->state().url) {
        presentLoadFailure(url, message, false);
        return;
    }
    if (isDragCandidate(engine)) {
        if (url == dragCandidate_->url)
            dragCandidateFailed(url, message);
        return;
    }
    const bool isLoadingEngine = stagingPlayback_ ? engine == stagingPlayback_ : isCurrent(engine);
    if (!isLoadingEngine || requestedURL_ != url)
        return;
    const std::optional<MediaReplacementBehavior> pending = behavior_;
    behavior_.reset();
    requestedURL_.reset();
    readyVideoURL_.reset();
    if (engine == stagingPlayback_) {
        discardStagingPlayback();
        // The outgoing media plays on as it did, unless the user did
        // something since the open began.
        if (outgoingPlaybackSnapshot_)
            restoreCancelledPlaybackToggle(*outgoingPlaybackSnapshot_, player_.sharedNavigation());
    }
    outgoingPlaybackSnapshot_.reset();
    if (const auto sizing = std::exchange(sizingBeforeOpen_, std::nullopt)) {
        player_.setHasSizedCurrentFile(sizing->hasSizedCurrentFile);
        player_.geometry().setCurrentVideoSize(sizing->currentVideoSize);
        player_.geometry().setReplacementVideoHeight(sizing->replacementVideoHeight);
    }
    // Subtitle files dropped with the file that failed go with it.
    player_.trackSelection().takePendingDropSubtitleURLs();
    discardRetiringPlayback(false);
    isTransitioning_ = false;
    preservesControlsDuringTransition_ = false;
    player_.presentation().finishMediaTransition();
    const bool neverShown = revealsWindowAfterCommit_;
    revealWindowAfterCommitIfNeeded();
    if (!pending || pending->showsErrors)
        presentLoadFailure(url, message, neverShown);
}

// Only hovered, a file that cannot be played turns the drag down and
// nothing more. Dropped, it was asked for: the user hears why it did not
// open, and the subtitles dropped with it go with it.
void MediaReplacementCoordinator::dragCandidateFailed(const std::filesystem::path& url, const std::string& message)
{
    const DragCandidate candidate = *std::exchange(dragCandidate_, std::nullopt);
    player_.rootView().setFileDragAcceptance(FileDragAcceptance::rejected);
    // Its report may come from within its own load: it is shut down once
    // that has returned.
    deferShutdown(candidate.playback);
    if (!candidate.dropRequested)
        return;
    player_.trackSelection().takePendingDropSubtitleURLs();
    presentLoadFailure(url, message, false);
}

void MediaReplacementCoordinator::presentLoadFailure(const std::filesystem::path& url, const std::string& message,
    bool windowWasNeverShown)
{
    const auto& explain = player_.explainLoadFailure();
    const std::string reason = explain ? explain(url, message) : message;
    Log::write("could not open " + url.string() + ": " + reason);
    player_.openErrorPresenter().presentOpenError(url, reason);
    // A window that was never shown (the launch's own file) has nothing
    // else to show: it closes with the alert and the program ends with that
    // failure's status. A window on screen, empty or not, stays.
    if (windowWasNeverShown && !player_.playback()->state().hasMedia())
        player_.closeAfterFailedOpen();
}

} // namespace orvan
