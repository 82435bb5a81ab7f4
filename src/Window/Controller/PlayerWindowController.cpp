/*
 * Builds the player window, wires the playback and the system services to it, and hands out the
 * coordinators that do the actual work. create() constructs the object and then runs configure(),
 * which makes the window first, then the key handling, the views' wiring, the playback and the
 * notifications, each step relying on those before it. Coordinators come into being when a getter
 * is first called and find one another through the controller, so the active playback is looked up
 * at the time of each call and may be replaced at any point. Application activation and window key
 * changes meet in focusStateChanged(), which spreads a gain or loss of focus to the parts
 * concerned.
 */
#include "Window/Controller/PlayerWindowController.hpp"

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Policy/AppPolicyLoader.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerAutomatedDiagnosticsHost.hpp"
#include "Window/Controller/PlayerWindowEvents.hpp"
#include "Window/Controller/Services/MessageBoxMediaOpenErrorPresenter.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace orvan {

// MARK: - Construction

std::shared_ptr<PlayerWindowController> PlayerWindowController::create(PlayerWindowDependencies dependencies)
{
    // The constructor is public only so that make_shared can reach it; the private Key keeps
    // callers elsewhere to create().
    auto controller = std::make_shared<PlayerWindowController>(Key {}, std::move(dependencies));
    // What installs closures needs the controller's weak self.
    controller->configure();
    return controller;
}

// A null scheduler or notification center is replaced by the shared one. The playback and the
// persistence store have no replacement and must be given, since configure() dereferences both.
// Nothing here may call weakly(): weak_from_this() is still empty until make_shared has finished.
PlayerWindowController::PlayerWindowController(Key, PlayerWindowDependencies dependencies)
    : playback_(std::move(dependencies.playback))
    , playbackFactory_(std::move(dependencies.playbackFactory))
    , persistence_(std::move(dependencies.persistence))
    , mediaFileResolver_(std::move(dependencies.mediaFileResolver))
    , openErrorPresenter_(std::move(dependencies.openErrorPresenter))
    , remoteCommands_(std::move(dependencies.remoteCommands))
    , sleepPrevention_(std::move(dependencies.sleepPrevention))
    , scheduler_(dependencies.scheduler ? *dependencies.scheduler : MainThreadScheduler::shared())
    , automaticallySchedulesVolumeMotion_(dependencies.automaticallySchedulesVolumeMotion)
    , explainLoadFailure_(std::move(dependencies.explainLoadFailure))
    , notifications_(dependencies.notifications ? dependencies.notifications : &NotificationCenter::shared())
    , openPanel_(std::move(dependencies.openPanel))
    , factory_(std::move(dependencies.coordinators))
    , automatedDiagnosticsHost_(std::make_shared<PlayerAutomatedDiagnosticsHost>(*this))
{
    // The resolver gets its default here, the error presenter only in configure(), because that
    // one needs the window.
    if (!mediaFileResolver_)
        mediaFileResolver_ = std::make_shared<LocalMediaFileResolver>();
}

// The coordinators go first (they are declared after the window whose views
// they hold), then the window with its views.
PlayerWindowController::~PlayerWindowController()
{
    // The playback draws into views that go with the window.
    if (playback_)
        playback_->shutdown();
}

void PlayerWindowController::configure()
{
    // First, because the steps below use the window and the strip, and the coordinators they bring
    // into being may read the views.
    configureWindow();
    if (!openErrorPresenter_)
        openErrorPresenter_ = std::make_shared<MessageBoxMediaOpenErrorPresenter>(window_.get());
    // The stored choices of the strip, before anything lays it out.
    controlsView_->setShowsTotalTime(persistence_->showsTotalTime());
    controlsView_->setTimeScaleShown(persistence_->showsTimeScale(), false);
    // The first use of the geometry coordinator, which is made by this call.
    geometry().applyResizeMode({ .kind = PlayerResizeMode::Kind::free }, *window_);
    presentation().updateFullScreenButtonAvailability();
    presentation().applyPureWhiteWindowTitle();
    configureKeyboardHandling();
    configureViews();
    configurePlayback();
    observeNotifications();
    updateDiagnosticsDisplay();
    // The window's own screen, else the primary one; with neither the window stays where it is.
    // The available area is used, so panels are left out: a 1000 by 600 frame on an area of 1920
    // by 1040 at the origin has its center moved to (959, 519) and its corner to (460, 220).
    // move() places the frame's corner, hence frameGeometry().
    if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // Comes last, so that no checkpointing begins before the playback has its stored volume and
    // its callbacks.
    sessionPersistence().startCheckpointing();
}

void PlayerWindowController::configureWindow()
{
    window_ = std::make_unique<PlayerWindow>();
    window_->setWindowTitle(QStringLiteral("Orvan"));
    const QSizeF size = AppPolicy::Window::defaultContentSize();
    window_->resize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    window_->setMouseTracking(true);
    // While the edges are dragged the picture keeps its rendered size; it
    // is rendered at the final size when the drag ends.
    window_->onLiveResizeBegan = weakly([](PlayerWindowController& self) {
        // The playback is looked up when the drag happens, so a replaced one is handled too. The
        // cast gives null for a missing view or one of another type, and nothing is frozen then.
        if (auto* video = dynamic_cast<MPVRenderView*>(self.playback_->videoView()))
            video->beginLiveResize();
    });
    window_->onLiveResizeEnded = weakly([](PlayerWindowController& self) {
        if (auto* video = dynamic_cast<MPVRenderView*>(self.playback_->videoView()))
            video->endLiveResize();
        // Told for every kind of video view, and only after the view has ended its own live
        // resize.
        self.geometry().liveResizeEnded();
    });
    window_->onZoomRequested = weakly([](PlayerWindowController& self) { self.presentation().toggleFullScreen(); });
    // The views are children of the root view, which deletes them; the members are plain pointers
    // and must not be deleted here. Qt puts a new child above its siblings, so the shutter starts
    // lowest and the diagnostics highest of these four.
    privacyShutterView_ = new PrivacyShutterView(scheduler_, window_->frameClock(), &window_->rootView());
    controlsView_ = new ControlsView(scheduler_, window_->frameClock(), &window_->rootView());
    statusDisplayView_ = new StatusDisplayView(scheduler_, window_->frameClock(), &window_->rootView());
    diagnosticsDisplayView_ = new DiagnosticsDisplayView(&window_->rootView());
}

void PlayerWindowController::configureKeyboardHandling()
{
    // Null until this point, which is why focusStateChanged() has a path without it.
    windowEvents_ = std::make_unique<PlayerWindowEvents>(*this, PlaybackTrace::shared());
}

void PlayerWindowController::configurePlayback()
{
    // The remote commands are optional. Their handlers go through the navigation coordinator and
    // not straight to the playback, and look it up at each command.
    if (remoteCommands_) {
        remoteCommands_->setHandlers(
            weakly([](PlayerWindowController& self) { PlaybackOperations::togglePlayPause(self.navigation()); }),
            weakly([](PlayerWindowController& self) { PlaybackOperations::play(self.navigation()); }),
            weakly([](PlayerWindowController& self) { PlaybackOperations::pause(self.navigation()); }));
    }
    // The callbacks are in place before the calls below change the playback, so whatever it
    // publishes because of them has a receiver.
    mediaReplacement().configureCallbacks(playback_);
    // The strip is given the present state directly and need not wait for a first callback.
    controlsView_->setUserFacingPlaybackState(playback_->userFacingPlaybackState());
    playback_->activateVideoRenderer();
    // Agrees with isColorProfileApplied_, which starts out true; change the two together.
    playback_->setColorProfileEnabled(true);
    playback_->setVolume(persistence_->volume());
    // Only the volume is restored; a new window always starts with the sound on.
    playback_->setMuted(false);
    // The coordinator gets the same stored volume as the playback, so both start from one value.
    volumeCoordinator().restore(persistence_->volume());
    // Sent after the settings above, so the first update describes the playback as configured.
    if (remoteCommands_)
        remoteCommands_->update(playback_->state(), playback_->userFacingPlaybackState());
}

void PlayerWindowController::observeNotifications()
{
    // Both run on a later turn of the main loop, and only while the
    // controller exists.
    policyObserver_ = notifications_->observe(std::string(AppPolicy::didChangeNotification),
        weakly([](PlayerWindowController& self) {
            // Guarded twice, because the controller may go between the notification and the queued
            // call: the inner closure locks it again, and Qt drops the call if the window, its
            // context object, is destroyed first.
            QMetaObject::invokeMethod(
                self.window_.get(),
                self.weakly([](PlayerWindowController& later) {
                    later.updateDiagnosticsDisplay();
                    // A playback may have no video view; then there is nothing to redraw.
                    if (QWidget* video = later.playback_->videoView())
                        MPVRenderView::redraw(*video);
                }),
                Qt::QueuedConnection);
        }));
    // Needs windowEvents_, so configureKeyboardHandling() has to run before this method.
    windowEvents_->onScreenParametersChanged = weakly([](PlayerWindowController& self) { self.screenParametersChanged(); });
}

void PlayerWindowController::screenParametersChanged()
{
    // The player window is fitted first, then the projection is told, and the menus are
    // revalidated last so that they see the result of both.
    presentation().fitToCurrentScreen();
    projectionCoordinator().screenParametersChanged(window_.get(), mediaReplacement().livePlaybacks());
    revalidateMenus();
}

std::shared_ptr<PlaybackControlling> PlayerWindowController::makePlayback() const
{
    // Null without a factory, so callers have to check the result or ask hasPlaybackFactory()
    // first.
    return playbackFactory_ ? playbackFactory_() : nullptr;
}

PlayerRootView& PlayerWindowController::rootView() const { return window_->rootView(); }

// MARK: - Coordinators

namespace {

// Fills the slot at the first call and returns the same object from then on. The slot stays empty
// until make returns, so a maker must not ask for its own coordinator, directly or through another
// one: it would be called again. It must not return null either, since the result is dereferenced
// at once.
template <class T, class Make>
T& madeOnFirstUse(std::unique_ptr<T>& slot, const Make& make)
{
    if (!slot)
        slot = make();
    return *slot;
}

} // namespace

PlayerGeometryCoordinating& PlayerWindowController::geometry()
{
    return madeOnFirstUse(geometry_, [&] { return factory_.geometry(*this); });
}

PlayerPresentationCoordinating& PlayerWindowController::presentation()
{
    return madeOnFirstUse(presentation_, [&] { return factory_.presentation(*this); });
}

VolumeCoordinating& PlayerWindowController::volumeCoordinator()
{
    // Every closure looks its target up when called, so merely making the volume coordinator
    // brings no replacement or gesture coordinator into being. Once the controller is gone, the
    // two playback closures answer with a null pointer.
    return madeOnFirstUse(volumeCoordinator_, [&] {
        return factory_.volume(*this,
            {
                .playback = weakly([](PlayerWindowController& self) { return self.playback_; }),
                .mirroredPlayback
                = weakly([](PlayerWindowController& self) { return self.mediaReplacement().dragCandidatePlayback(); }),
                // Gone, the window is as good as in a transition: nothing may start.
                .mediaIsTransitioning = [weak = weak_from_this()] {
                    // Locked by hand because weakly() would return a default value, here false,
                    // which would read as no transition.
                    const auto self = weak.lock();
                    return !self || self->mediaReplacement().isTransitioning();
                },
                .allowsIndicatorPresentation = weakly([](PlayerWindowController& self) {
                    // Here the default of weakly(), false, is the wanted answer once the
                    // controller is gone.
                    return !self.mediaReplacement().isTransitioning()
                        && self.presentation().controlVisibilityPolicy() == ControlVisibilityPolicy::automatic;
                }),
                .onGestureEnded = weakly([](PlayerWindowController& self) { self.gestures().clearActiveAxis(); }),
            });
    });
}

ProjectionCoordinating& PlayerWindowController::projectionCoordinator()
{
    // Makes the volume coordinator too if it does not exist yet, as the projection is handed its
    // indicator view. volumeCoordinator_ is declared before projectionCoordinator_ and so is
    // destroyed after it, which keeps the view's owner alive long enough.
    return madeOnFirstUse(projectionCoordinator_,
        [&] { return factory_.projection(*this, volumeCoordinator().projectionIndicatorView()); });
}

VideoClickPlaybackCoordinating& PlayerWindowController::videoClicks()
{
    return madeOnFirstUse(videoClicks_, [&] { return factory_.videoClicks(*this); });
}

std::shared_ptr<PlayerNavigationCoordinating> PlayerWindowController::sharedNavigation()
{
    // Written out because madeOnFirstUse() takes a unique_ptr slot and this coordinator is shared.
    if (!navigation_)
        navigation_ = factory_.navigation(*this);
    return navigation_;
}

PlayerNavigationCoordinating& PlayerWindowController::navigation() { return *sharedNavigation(); }

PlayerPersistenceCoordinating& PlayerWindowController::sessionPersistence()
{
    return madeOnFirstUse(sessionPersistence_, [&] { return factory_.sessionPersistence(*this); });
}

MediaHistoryCoordinating& PlayerWindowController::history()
{
    return madeOnFirstUse(history_, [&] { return factory_.history(*this); });
}

MediaReplacementCoordinating& PlayerWindowController::mediaReplacement()
{
    return madeOnFirstUse(mediaReplacement_, [&] { return factory_.mediaReplacement(*this); });
}

PlayerGestureCoordinating& PlayerWindowController::gestures()
{
    return madeOnFirstUse(gestures_, [&] { return factory_.gestures(*this); });
}

FrameExportCoordinating& PlayerWindowController::frameExportCoordinator()
{
    return madeOnFirstUse(frameExportCoordinator_, [&] { return factory_.frameExport(*this); });
}

SpeechAnalysisCoordinating& PlayerWindowController::speechAnalysisCoordinator()
{
    return madeOnFirstUse(speechAnalysisCoordinator_, [&] { return factory_.speechAnalysis(*this); });
}

AutomatedPlaybackDiagnosticsCoordinating& PlayerWindowController::automatedPlaybackDiagnosticsCoordinator()
{
    return madeOnFirstUse(automatedPlaybackDiagnosticsCoordinator_, [&] { return factory_.automatedDiagnostics(*this); });
}

TrackSelectionCoordinating& PlayerWindowController::trackSelection()
{
    // Choosing a video track comes back to the controller, where the picture's height is noted
    // before the switch; the other closures lead to the presentation and to the session's
    // persistence.
    return madeOnFirstUse(trackSelection_, [&] {
        return factory_.trackSelection(*this,
            {
                .playback = weakly([](PlayerWindowController& self) { return self.playback_; }),
                .showStatus = weakly([](PlayerWindowController& self, const std::string& text,
                                         const std::optional<std::string>& symbolName) {
                    self.presentation().showStatus(text, symbolName);
                }),
                .selectVideoPreservingPresentation = weakly(
                    [](PlayerWindowController& self, std::int64_t id) { self.selectVideoTrackPreservingPresentation(id); }),
                .save = weakly([](PlayerWindowController& self) { self.sessionPersistence().saveCurrentMediaState(); }),
            });
    });
}

std::weak_ptr<AutomatedPlaybackDiagnosticsHosting> PlayerWindowController::automatedDiagnosticsHost() const
{
    return automatedDiagnosticsHost_;
}

// MARK: - Small operations

bool PlayerWindowController::isStealthMode() const
{
    // Both must hold. When the policy stops offering the mode, the stored choice is left untouched
    // and counts again once the policy allows it.
    return AppPolicy::Experimental::stealthModeAvailable() && persistence_->isStealthMode();
}

std::optional<std::uint32_t> PlayerWindowController::activeProjectionDisplayID()
{
    // The target display counts only while a projection window exists; a target without a window
    // gives none.
    return projectionCoordinator().hasWindow() ? projectionCoordinator().targetDisplayID() : std::nullopt;
}

bool PlayerWindowController::isExportingFrame() { return frameExportCoordinator().isExporting(); }

void PlayerWindowController::attachSubtitleFiles(const std::vector<std::filesystem::path>& urls)
{
    // Attached before the save, so that the saved state is taken with the new subtitles already
    // requested.
    trackSelection().attach(urls, *playback_);
    sessionPersistence().saveCurrentMediaState();
}

void PlayerWindowController::cancelGestureInteraction() { gestures().cancel(); }

void PlayerWindowController::stopProjection() { projectionCoordinator().stop(mediaReplacement().livePlaybacks()); }

void PlayerWindowController::selectVideoTrackPreservingPresentation(std::int64_t id)
{
    // Switches the video track by seeking to the present position with the new track's id: at 12.5
    // with track 1 selected, id 2 seeks to 12.5 on track 2.
    const PlaybackState state = playback_->state();
    // Choosing the selected track again neither seeks nor touches the remembered height.
    if (state.selectedVideoTrackID == id)
        return;
    // Has to come before the seek, while the height still belongs to the old track's picture.
    geometry().setReplacementVideoHeight(geometry().currentReplacementVideoHeight());
    navigation().seek(state.position, false, id);
}

std::optional<double> PlayerWindowController::videoHeightReferenceForOpen(bool useNaturalVideoSize)
{
    // The first rule that applies decides. With a cue of 540 the answer is 540, whether or not
    // media is loaded. Without a cue, an empty window whose height is 480 gives 480, unless that
    // height came from a sound file. Media loaded without a cue gives none.
    if (useNaturalVideoSize)
        return std::nullopt;
    if (const auto cue = geometry().videoHeightCue())
        return cue;
    if (!playback_->state().hasMedia() && !geometry().emptyWindowHeightIsAudioDerived())
        return geometry().currentReplacementVideoHeight();
    return std::nullopt;
}

void PlayerWindowController::applicationFocusChanged(bool isActive)
{
    // Stored before focusStateChanged(), which reads the flag through playerHasFocus().
    applicationIsActive_ = isActive;
    focusStateChanged();
    // The title is applied again on a gain and on a loss alike, after the focus work is done.
    presentation().applyPureWhiteWindowTitleAfterChromeUpdates();
}

void PlayerWindowController::windowKeyChanged(bool isKey)
{
    // Kept apart from the application's activation, as the two changes arrive separately; focus
    // needs both flags.
    playerWindowIsKey_ = isKey;
    focusStateChanged();
    presentation().applyPureWhiteWindowTitleAfterChromeUpdates();
}

// A second loss finds nothing pending, nothing held and no cursor timer.
void PlayerWindowController::focusStateChanged()
{
    // When focus returns, the first of the two flags to turn true still finds the other false and
    // takes the loss path below once more; only the second reaches this branch. Every step of the
    // loss path must therefore bear being repeated.
    if (playerHasFocus()) {
        presentation().focusGained(QPointF(QCursor::pos()));
        return;
    }
    // A click waiting for its double click would toggle the playback
    // while the user is elsewhere.
    videoClicks().cancel();
    // A key released in another window would go on seeking.
    if (windowEvents_)
        windowEvents_->releaseHeldKeys();
    else
        navigation().keyBindingRouter().cancelAll(*this);
    // During a transition the controls are left alone. Otherwise they are hidden only for an open
    // video under the automatic policy, so a sound file keeps its controls without focus.
    if (!mediaReplacement().isTransitioning()) {
        const PlaybackState state = playback_->state();
        if (state.url && state.mediaKind == MediaKind::video
            && presentation().controlVisibilityPolicy() == ControlVisibilityPolicy::automatic)
            presentation().hideControls();
    }
    // Runs on every loss, also when the controls were not hidden above.
    presentation().focusLost();
    engagePrivacyShutterIfNeeded();
}

void PlayerWindowController::revalidateMenus()
{
    // Nothing is installed until setOnMenusNeedRevalidation() is called, and calls before that do
    // nothing.
    if (onMenusNeedRevalidation_)
        onMenusNeedRevalidation_();
}

} // namespace orvan
