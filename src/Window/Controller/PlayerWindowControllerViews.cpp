// The view hierarchy of the player window, the callbacks through which its
// views report input, and the display tick.
#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/GestureContinuousMotion.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/KeyboardContinuousMotion.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Input/DragSessionTracker.hpp"
#include "Platform/Input/PointerButtons.hpp"
#include "Platform/Input/ScrollEvent.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QMenu>
#include <cmath>

namespace orvan {

namespace {

// The policy's height rounded to whole pixels, so 47.5 becomes 48. NaN, an infinity, zero, a
// negative value or anything from 10000 up gives 60 instead. The range is tested before the cast,
// so the rounded value always fits an int.
int stripHeight()
{
    const double height = AppPolicy::Controls::stripHeight();
    return std::isfinite(height) && height > 0 && height < 10000 ? static_cast<int>(std::lround(height)) : 60;
}

} // namespace

// Bottom to top: the video, the shutter, the title strip's backdrop, the
// control strip with the status line over it, the volume indicator and the
// diagnostics overlay. The root view lays them out on every resize.
void PlayerWindowController::configureViews()
{
    PlayerRootView& root = rootView();
    // Filling the window now, before it is first shown and laid out.
    root.setGeometry(window_->rect());
    // The playback may have no video view; the rest of the hierarchy is then built without it.
    if (QWidget* video = playback_->videoView()) {
        video->setParent(&root);
        // Clicks and drags on the picture are the root view's.
        video->setAttribute(Qt::WA_TransparentForMouseEvents);
        video->setGeometry(root.rect());
        // lower() orders a widget among its siblings, so it has to come after setParent().
        video->lower();
    }
    // raise() puts a view above the siblings it has at that moment, so the order of the raise()
    // calls from here on is the stacking order. Moving one changes which view covers which.
    privacyShutterView_->setGeometry(root.rect());
    privacyShutterView_->raise();
    presentation().configureTitlebarBackground(root);
    // Anchored to the bottom edge: in a root 720 high with a strip of 60, the strip starts at y =
    // 660.
    controlsView_->setGeometry(0, root.height() - stripHeight(), root.width(), stripHeight());
    controlsView_->setVisuallyShown(false);
    controlsView_->raise();
    // Takes the strip's rectangle, so the strip has to be placed first.
    statusDisplayView_->setGeometry(controlsView_->geometry());
    // Starts at 0 like the hidden strip; from then on onBackdropAlphaChanged sets the opacity.
    statusDisplayView_->setOpacity(0);
    statusDisplayView_->raise();
    VolumeCoordinating& volume = volumeCoordinator();
    // The indicator joins the root before layout() and raise(), because its place and its stacking
    // are both relative to the root.
    volume.mainIndicatorView().setParent(&root);
    volume.layout(root.rect());
    volume.mainIndicatorView().hide();
    volume.projectionIndicatorView().hide();
    volume.mainIndicatorView().raise();
    // A projection counts as active only with both a window and a target display; a window without
    // a target display does not.
    volume.setProjectionIsActive(weakly([](PlayerWindowController& self) {
        return self.projectionCoordinator().hasWindow() && self.projectionCoordinator().targetDisplayID().has_value();
    }));
    // Does nothing while there is no projection window.
    volume.setLayoutProjectionIndicator(weakly([](PlayerWindowController& self) {
        if (self.projectionCoordinator().hasWindow())
            self.projectionCoordinator().layoutContent();
    }));
    diagnosticsDisplayView_->hide();
    diagnosticsDisplayView_->raise();
    // The playhead dot reaches above the strip and stays above it.
    if (ScrubberPlayheadView* playhead = controlsView_->playheadView())
        playhead->raise();
    // A resize repeats the geometry set above but raises nothing, so the stacking stays as it was
    // built. A view placed above that depends on the root's size needs its line here too.
    root.onLayout = weakly([](PlayerWindowController& self) {
        PlayerRootView& layoutRoot = self.rootView();
        const QRect bounds = layoutRoot.rect();
        // The video view is asked for again at each layout and is resized only while it is the
        // root's child. One that is null or has another parent is left alone.
        if (QWidget* video = self.playback_->videoView(); video && video->parentWidget() == &layoutRoot)
            video->setGeometry(bounds);
        self.privacyShutterView_->setGeometry(bounds);
        self.controlsView_->setGeometry(0, bounds.height() - stripHeight(), bounds.width(), stripHeight());
        // Follows the strip's new rectangle, so it must stay after the strip's setGeometry().
        self.statusDisplayView_->setGeometry(self.controlsView_->geometry());
        self.volumeCoordinator().layout(bounds);
        self.presentation().layoutTitlebarBackground();
        // Only the position is set; the overlay keeps its own size.
        self.diagnosticsDisplayView_->move(0, 0);
    });
    // The root got its geometry before onLayout was installed, so the backdrop is laid out once
    // directly.
    presentation().layoutTitlebarBackground();
    // Makes the root the window's focus widget even before the window is active, and
    // PlayerWindowEvents::keyReceiver() looks there for the receiver of the keys.
    root.setFocus();
    installViewCallbacks();
}

// The callbacks capture nothing of the controller; it reaches them as self through weakly(). Those
// that need a coordinator ask self for it when they fire, so none is held between calls.
void PlayerWindowController::installViewCallbacks()
{
    PlayerRootView& root = rootView();
    root.onVideoClickPlayback = weakly([](PlayerWindowController& self) { self.videoClicks().begin(); });
    root.onVideoDoubleClick = weakly([](PlayerWindowController& self) { self.videoClicks().doubleClick(); });
    root.onVideoDoubleClickAbandoned
        = weakly([](PlayerWindowController& self) { self.videoClicks().abandonDoubleClickCandidate(); });
    root.onToggleFullScreen = weakly([](PlayerWindowController& self) { self.presentation().toggleFullScreen(); });
    // The flag tells where the pointer moved: false for the root view here, true for the control
    // strip below.
    root.onMouseMovement = weakly([](PlayerWindowController& self) { self.presentation().mouseMoved(false); });
    // The result goes back to the root view, which learns from it how the gestures took the event.
    root.onScroll = weakly([](PlayerWindowController& self, QWheelEvent& event) {
        return self.gestures().handleScroll(ScrollEvent::from(event));
    });
    root.onPointerEntered = weakly([](PlayerWindowController& self) { self.presentation().pointerEnteredVideo(); });
    root.onPointerExited = weakly([](PlayerWindowController& self) { self.presentation().pointerExitedPlayer(); });
    // Files dragged onto the window; the single-file forms serve only
    // where the list forms are not installed.
    root.onFilesDragEntered = weakly([](PlayerWindowController& self, const std::vector<std::filesystem::path>& urls) {
        return self.beginFilesDragCandidate(urls);
    });
    root.onFilesDropped = weakly([](PlayerWindowController& self, const std::vector<std::filesystem::path>& urls) {
        return self.acceptFilesDrop(urls);
    });
    root.onFileDragEntered = weakly([](PlayerWindowController& self, const std::filesystem::path& url) {
        return self.mediaReplacement().beginDragCandidate(url);
    });
    root.onFileDropped = weakly(
        [](PlayerWindowController& self, const std::filesystem::path& url) { return self.mediaReplacement().acceptDrop(url); });
    // One exit callback serves the list forms and the single-file forms alike.
    root.onFileDragExited = weakly([](PlayerWindowController& self) { self.mediaReplacement().cancelDragCandidate(); });
    root.onFileDragStateChanged = weakly([](PlayerWindowController& self, bool active) { self.isFileDragActive_ = active; });
    // The root view takes ownership of the tracker. It gets anyHeld as a function, not a value, so
    // the button state can be asked for when it is needed.
    root.setDragSessionTracker(std::make_unique<DragSessionTracker>(scheduler_, PointerButtons::anyHeld));
    root.makeContextMenu = weakly([](PlayerWindowController& self) { return self.contextMenu(); });

    ControlsView& strip = *controlsView_;
    strip.onTogglePlayback = weakly([](PlayerWindowController& self) {
        // Recorded before the toggle, so the trace holds the position at which the click found the
        // playback.
        PlaybackTrace::shared().record(PlaybackTraceCategory::input, "controls.playPauseClicked",
            [&] { return PlaybackTraceEvent { .position = self.playback_->state().position }; });
        PlaybackOperations::togglePlayPause(self.navigation());
    });
    // The status line lies over the strip with the same geometry, so the point is passed on
    // without conversion.
    strip.isAdditionalDisplayHit = weakly(
        [](PlayerWindowController& self, const QPointF& point) { return self.statusDisplayView_->isContentHit(point); });
    // The view holds the current choice. It is flipped there first and then read back for saving,
    // so what is stored matches what is shown.
    strip.onToggleTotalTime = weakly([](PlayerWindowController& self) {
        self.controlsView_->setShowsTotalTime(!self.controlsView_->showsTotalTime());
        self.persistence_->setShowsTotalTime(self.controlsView_->showsTotalTime());
    });
    strip.onDisplayRefresh = weakly([](PlayerWindowController& self) { self.displayTick(); });
    strip.playheadMediaSessionID
        = weakly([](PlayerWindowController& self) { return self.playback_->playbackMediaSessionID(); });
    // The way back of displayTick(): the tick hands the strip a playhead, and the strip reports
    // here the sample it presented.
    strip.onPlayheadPresented = weakly(
        [](PlayerWindowController& self, const PresentedPlayheadSample& sample) { self.playback_->playheadPresented(sample); });
    strip.onPresentedFrameChanged
        = weakly([](PlayerWindowController& self) { self.navigation().presentedFrameChanged(); });
    strip.onMouseMovement = weakly([](PlayerWindowController& self) { self.presentation().mouseMoved(true); });
    strip.onPointerEntered = weakly([](PlayerWindowController& self) { self.presentation().pointerEnteredControls(); });
    strip.onPointerExited = weakly([](PlayerWindowController& self) { self.presentation().pointerExitedControls(); });
    // One alpha drives both the playback's controls backdrop and the status line, so the two
    // cannot drift apart.
    strip.onBackdropAlphaChanged = weakly([](PlayerWindowController& self, double alpha) {
        self.playback_->setControlsBackdrop(alpha);
        // The status line fades with the strip's backdrop.
        self.statusDisplayView_->setOpacity(alpha);
    });
    // A scrub with the mouse runs through three callbacks, began, changed and ended, all of which
    // act on the navigation coordinator.
    strip.onScrubBegan = weakly(
        [](PlayerWindowController& self) {
            ScrubbingOperations::startScrubbing(self.navigation(), ScrubbingPresentation::directControl);
        });
    strip.onScrubChanged = weakly([](PlayerWindowController& self, double position,
                                      std::optional<OrderedFramePresentation::Direction> direction) {
        self.navigation().updateMouseScrubbing(position, direction);
    });
    // The position may be absent; that is passed on as it is, and finishMouseScrubbing() has to
    // deal with it.
    strip.onScrubEnded = weakly([](PlayerWindowController& self, std::optional<double> position) {
        self.navigation().finishMouseScrubbing(position);
    });
}

// Once per screen refresh, before the strip lays itself out: the held-key,
// gesture and volume motions move, and the strip gets the playhead as the
// playback presents it now.
void PlayerWindowController::displayTick()
{
    // The held-key motions run before the playhead is refreshed, so the playhead read below can
    // already reflect their step.
    PlayerNavigationCoordinating& keys = navigation();
    // Null when there is no such motion; the same holds for the other motions of the tick.
    if (KeyboardContinuousMotion* motion = keys.keyboardTimeNavigationMotion())
        motion->update();
    keys.updateKeyboardFrameHold();
    // Has to come before playheadPresentation() is read, or the strip would get the playhead of
    // the previous refresh.
    playback_->refreshPlayheadPresentation();
    controlsView_->setMovementRegime(playback_->movementRegime());
    controlsView_->setPlayheadPresentation(playback_->playheadPresentation());
    if (GestureContinuousMotion* scrub = gestures().scrubMotion())
        scrub->update();
    VolumeCoordinating& volume = volumeCoordinator();
    // Inside this if, keys is the volume's motion and hides the navigation reference of the same
    // name.
    if (KeyboardContinuousMotion* keys = volume.keyboardMotion())
        keys->update();
    if (GestureContinuousMotion* gesture = volume.gestureMotion())
        gesture->update();
    // The time comes from the scheduler's clock, so whoever supplies the scheduler also decides
    // the time used here.
    presentation().updateSubtitleControlAvoidance(scheduler_.clock().now());
}

} // namespace orvan
