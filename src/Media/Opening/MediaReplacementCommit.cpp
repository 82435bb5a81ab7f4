// The media replacement's handover: the playbacks' callbacks, the promotion
// of the staging playback, the commit in one screen update, what a
// successful open records, and the playbacks it lets go.
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinator.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Model/State/PlaybackStateOwning.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvan {

// MARK: - Callbacks

void MediaReplacementCoordinator::configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback)
{
    const std::weak_ptr<MediaReplacementCoordinator*> alive = alive_;
    const std::weak_ptr<PlaybackControlling> weakEngine = playback;
    // Late reports of a playback that is gone, or of a coordinator that is,
    // do nothing; "current" ones act only for the window's playback.
    const auto forAny = [this, alive, weakEngine](auto action) {
        return [this, alive, weakEngine, action](auto&&... arguments) {
            const Engine engine = weakEngine.lock();
            if (alive.lock() && engine)
                action(engine, arguments...);
        };
    };
    const auto forCurrent = [this, alive, weakEngine](auto action) {
        return [this, alive, weakEngine, action](auto&&... arguments) {
            const Engine engine = weakEngine.lock();
            if (alive.lock() && isCurrent(engine))
                action(engine, arguments...);
        };
    };
    // A value for the current playback, else the neutral one.
    const auto answerForCurrent = [this, alive, weakEngine](auto neutral, auto answer) {
        return [this, alive, weakEngine, neutral, answer]() -> decltype(neutral) {
            if (!alive.lock() || !isCurrent(weakEngine.lock()))
                return neutral;
            return answer();
        };
    };

    playback->setOnStateChange(forAny([this](const Engine& engine, const PlaybackState& state) { stateChanged(state, engine); }));
    playback->setOnUserFacingPlaybackStateChange(forCurrent(
        [this](const Engine&, UserFacingPlaybackState state) { player_.applyUserFacingPlaybackState(state); }));
    playback->setDiagnosticsDisplayIsRequested([this, alive] {
        return alive.lock() && player_.automatedPlaybackDiagnosticsCoordinator().isRunning();
    });
    playback->setOnPlaybackDiagnosticsChange(
        forCurrent([this](const Engine&, const PlaybackDiagnosticsSnapshot& snapshot) {
            if (AppPolicy::Experimental::diagnosticsDisplay()
                || player_.automatedPlaybackDiagnosticsCoordinator().isRunning())
                player_.showPlaybackDiagnostics(snapshot);
        }));
    playback->setOnLoadFailure(forAny([this](const Engine& engine, const std::filesystem::path& url,
                                          const std::string& message) { loadFailed(url, message, engine); }));
    // A switched video track's first picture sizes the window as a new
    // file's does; a replacement sizes it in its own commit.
    playback->setOnVideoTrackFrameReady(forCurrent([this](const Engine& engine) {
        if (isTransitioning_)
            return;
        commitPresentation(true, [this, &engine] {
            bool sized = player_.hasSizedCurrentFile();
            player_.geometry().updateForPlaybackState(engine->state(), true, sized);
            player_.setHasSizedCurrentFile(sized);
        });
    }));
    playback->setOnVideoFrameReady(
        forAny([this](const Engine& engine, const std::filesystem::path& url) { videoFrameReady(url, engine); }));
    playback->setPresentedPlayhead(answerForCurrent(std::optional<PresentedPlayheadSample>(),
        [this] { return player_.controlsView().presentedPlayheadSample(); }));
    playback->setPlayheadTargetLag(answerForCurrent(1.0, [this] { return player_.controlsView().playheadTargetLag(); }));
    playback->setLogicalNavigationPosition(answerForCurrent(std::optional<double>(),
        [this] { return player_.navigation().logicalKeyboardPosition(); }));
    playback->setOnStableAnchorEstablished(forCurrent([this](const Engine&, double position) {
        player_.controlsView().positionOperationSettled(position);
        // A paused open is revealed once its pause holds a picture.
        if (!isTransitioning_)
            revealWindowAfterCommitIfNeeded();
    }));
    playback->setOnPositionOperationSettled(forCurrent(
        [this](const Engine&, double position) { player_.controlsView().positionOperationSettled(position); }));
    playback->setOnCommittedScrubSettled(forCurrent([this](const Engine&, const CommittedScrubResult& result) {
        player_.navigation().committedScrubSettled(result);
    }));
    // A jump's marker waits for where it landed; the strip's own scrub
    // follows its landing too.
    playback->setOnApproximateSeekResolved(forCurrent([this](const Engine&, const ApproximateSeekResolution& resolution) {
        player_.navigation().approximateSeekResolved(resolution);
    }));
}

// MARK: - Handover

void MediaReplacementCoordinator::promoteStagingPlayback(const Engine& engine, bool rendererIsActive)
{
    retiringPlayback_ = player_.playback();
    player_.setPlayback(engine);
    stagingPlayback_.reset();
    outgoingPlaybackSnapshot_.reset();
    // The factory's playbacks share the window's views, so normally
    // nothing moves.
    QWidget* retiringView = retiringPlayback_ ? retiringPlayback_->videoView() : nullptr;
    if (!retiringPlayback_ || retiringView != engine->videoView()) {
        if (retiringView)
            retiringView->setParent(nullptr);
        attachPermanentVideoViewIfNeeded();
    }
    if (!rendererIsActive)
        engine->activateVideoRenderer();
}

void MediaReplacementCoordinator::applyActiveStateAndCommitIfNeeded(const PlaybackState& state)
{
    if (!requestedURL_ || state.url != requestedURL_) {
        player_.handleActivePlaybackState(state, preservesControlsDuringTransition_, !requestedURL_);
        return;
    }
    const std::optional<MediaReplacementBehavior> pending = behavior_;
    behavior_.reset();
    commitPresentation(state.hasVideo(), [&] {
        player_.handleActivePlaybackState(state, preservesControlsDuringTransition_, true);
        if (pending && pending->targetWindowFrame) {
            PlayerGeometryCoordinating& geometry = player_.geometry();
            player_.playerWindow().setGeometry(geometry.fittedRestorationFrame(*pending->targetWindowFrame).toRect());
            if (state.hasVideo()) {
                geometry.setVideoHeightCue(player_.rootView().height());
                geometry.setEmptyWindowHeightIsAudioDerived(false);
            }
            geometry.saveWindowGeometry();
        }
        requestedURL_.reset();
        readyVideoURL_.reset();
        sizingBeforeOpen_.reset();
    });
    discardRetiringPlayback(false);
    isTransitioning_ = false;
    preservesControlsDuringTransition_ = false;
    player_.presentation().finishMediaTransition();
    const Engine current = player_.playback();
    current->completePendingLoad();
    if (pending && !pending->targetPaused)
        PlaybackOperations::play(player_.navigation());
    completeSuccessfulOpen(pending);
    if (pending && pending->targetPaused && player_.playerWindow().isVisible()) {
        // A paused open shows itself only once its pause holds a picture. A
        // window not yet shown draws nothing, so its pause could never hold
        // one: it shows at once, with the picture this commit presented.
        const auto* owner = dynamic_cast<const PlaybackStateOwning*>(current.get());
        if (owner && !owner->internalPlaybackState().currentStablePausedAnchor())
            return;
    }
    revealWindowAfterCommitIfNeeded();
}

// The new size, the layout, the settled subtitle lift and the first picture
// reach the screen together: the window paints nothing until all are in
// place, in this one turn of the main loop.
void MediaReplacementCoordinator::commitPresentation(bool hasVideo, const std::function<void()>& applyGeometry)
{
    PlayerWindow& window = player_.playerWindow();
    window.setUpdatesEnabled(false);
    applyGeometry();
    PlayerRootView& root = player_.rootView();
    if (root.onLayout)
        root.onLayout();
    player_.presentation().settleSubtitleControlAvoidance();
    if (hasVideo)
        player_.playback()->presentPreparedVideoFrame();
    window.setUpdatesEnabled(true);
}

void MediaReplacementCoordinator::completeSuccessfulOpen(const std::optional<MediaReplacementBehavior>& behavior)
{
    player_.trackLoadedMediaFile();
    player_.setPrivacyShutterIsActive(false);
    if (!player_.playerHasFocus())
        player_.engagePrivacyShutterIfNeeded();
    const PlaybackState state = player_.playback()->state();
    player_.applyMediaIdentityAndVisibility(state);
    player_.frameExportCoordinator().setDirectoryURL(
        state.url ? std::optional<std::filesystem::path>(state.url->parent_path()) : std::nullopt);
    // Subtitle files dropped while the open was in flight.
    if (const auto dropped = player_.trackSelection().takePendingDropSubtitleURLs(); !dropped.empty())
        player_.attachSubtitleFiles(dropped);
    MediaHistoryCoordinating& history = player_.history();
    const bool stealth = player_.isStealthMode();
    if (stealth) {
        history.journal().removeAll();
        history.clearSeekTransaction();
    }
    PlayerPersistenceCoordinating& session = player_.sessionPersistence();
    if (!behavior) {
        session.saveLastSession();
        return;
    }
    if (behavior->recordsRecentDocument && !stealth && state.url)
        player_.persistence().noteRecentDocument(*state.url);
    MediaSnapshot after = history.currentSnapshot();
    after.isPaused = behavior->targetPaused;
    if (behavior->historyNavigation) {
        history.journal().complete(*behavior->historyNavigation);
        player_.revalidateMenus();
    } else if (behavior->historyBefore && !stealth) {
        history.journal().record("Open Media", *behavior->historyBefore, after);
    }
    session.saveLastSession();
}

void MediaReplacementCoordinator::revealWindowAfterCommitIfNeeded()
{
    if (!revealsWindowAfterCommit_)
        return;
    revealsWindowAfterCommit_ = false;
    player_.showWindow();
    player_.rootView().setFocus();
    const Engine current = player_.playback();
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "media.windowRevealed", [&] {
        const auto session = current->playbackMediaSessionID();
        return PlaybackTraceEvent {
            .payload = {
                { "mediaSession", session ? PlaybackTraceValue(session->rawValue().toString()) : PlaybackTraceValue::null() },
                { "hasMedia", current->state().hasMedia() },
            },
        };
    });
}

// MARK: - Letting playbacks go

void MediaReplacementCoordinator::discardStagingPlayback()
{
    if (!stagingPlayback_)
        return;
    const Engine staging = std::move(stagingPlayback_);
    const bool wasRendering = renderingStagingPlayback_ == staging;
    stagingPlayback_.reset();
    renderingStagingPlayback_.reset();
    const Engine& current = player_.playback();
    if (QWidget* view = staging->videoView(); view && view != current->videoView())
        view->setParent(nullptr);
    staging->shutdown();
    // A renderer switch in flight hands the renderer back.
    if (wasRendering)
        current->activateVideoRenderer();
}

void MediaReplacementCoordinator::discardRetiringPlayback(bool immediately)
{
    if (!retiringPlayback_)
        return;
    const Engine retiring = std::move(retiringPlayback_);
    retiringPlayback_.reset();
    if (QWidget* view = retiring->videoView(); view && view != player_.playback()->videoView())
        view->setParent(nullptr);
    if (immediately) {
        retiring->shutdown();
        return;
    }
    // The commit's turn of the main loop stays short.
    deferShutdown(retiring);
}

// The engine stays ours until then, so that an unload first (the program
// quitting on this turn) still shuts it down while the main loop can take
// its reports.
void MediaReplacementCoordinator::deferShutdown(const Engine& engine)
{
    deferredShutdowns_.push_back(engine);
    MainThread::post([alive = std::weak_ptr<MediaReplacementCoordinator*>(alive_),
                         weak = std::weak_ptr<PlaybackControlling>(engine)] {
        const auto self = alive.lock();
        const auto held = weak.lock();
        if (!self || !held)
            return;
        // An unload may have shut it down already.
        auto& deferred = (*self)->deferredShutdowns_;
        const auto found = std::find(deferred.begin(), deferred.end(), held);
        if (found == deferred.end())
            return;
        deferred.erase(found);
        held->shutdown();
    });
}

void MediaReplacementCoordinator::shutDownDeferredPlaybacks()
{
    for (const Engine& engine : std::exchange(deferredShutdowns_, {}))
        engine->shutdown();
}

} // namespace orvan
