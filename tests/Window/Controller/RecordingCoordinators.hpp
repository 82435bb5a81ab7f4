/*
 * Lets a test see what a PlayerWindowController asks of its parts, without the work behind most of
 * them. recordingFactory() makes the coordinators and hands each recording one the same Recording
 * by reference, while the services are built by the test on that same object. Calls become strings
 * in one log, so the order between different coordinators can be compared. Answers kept in the
 * Recording are read at the moment of the call, so a test may change them after the window is
 * made. The Recording must therefore outlive the controller and all it owns.
 */
#pragma once

// Coordinators and services for the window controller that write what they
// are asked into one log, answer with values a test sets, and count how
// often each is made.

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Controller/StandIns/ForwardedOperationSource.hpp"
#include "Window/Controller/StandIns/StandInCoordinators.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

#include <QAction>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

using Log = std::vector<std::string>;

// What the recording coordinators share with the test.
struct Recording {
    // Entries are compared as exact text, often as a whole log, so rewording one or noting a
    // further call changes what tests expect.
    Log log;
    // Keyed by the name each maker passes to count(). A name not seen before starts at 0, so
    // looking one up with [] also adds it.
    std::map<std::string, int> made;
    // Answers.
    bool isTransitioning = false;
    bool isExporting = false;
    // Automatic unless a test sets another policy; read anew at each call.
    ControlVisibilityPolicy controlVisibilityPolicy = ControlVisibilityPolicy::automatic;
    bool preservesControlsDuringTransition = false;
    // A height is present by default. A test that wants a geometry without one has to reset it.
    std::optional<double> currentReplacementVideoHeight = 360;
    double initialSubtitleOffset = 0;
    // Serves in both directions: a test may fill it, and the window may fill it through the track
    // selection. Taking the list empties it.
    std::vector<std::filesystem::path> pendingDropSubtitleURLs;
    // Every file handed to the track selection's attach, in order.
    std::vector<std::filesystem::path> attachedSubtitleURLs;
    // What the window gave the volume and track coordinators.
    VolumeCoordinatorConnections volumeConnections;
    // Filled when the maker runs, so it is still default-constructed before the window is made. A
    // second window made with the same Recording replaces it.
    TrackSelectionConnections trackConnections;

    void note(std::string entry) { log.push_back(std::move(entry)); }

    // Opening and closing: the opens handed on, an open in flight, and the
    // cancels of an unload, recorded only when a test asks (opens cancel
    // the same things).
    std::vector<MediaReplacementBehavior> openBehaviors;
    // None by default, so the height asked for falls to other sources until a test sets a cue.
    std::optional<double> videoHeightCue;
    // Written by the window through RecordingGeometry as well as by a test, so it carries what one
    // close decided over to the next question.
    bool emptyWindowHeightIsAudioDerived = false;
    // The geometry in presentation mode, with this windowed frame.
    std::optional<QRectF> presentationWindowedFrame;
    // Only a test sets this; beginOpen() below leaves it alone, so an open does not count as in
    // flight by itself.
    bool hasPendingMedia = false;
    // The drag candidate: whether one is taken, and whether one waits.
    bool acceptsDragCandidate = true;
    // Kept up to date by RecordingReplacement as candidates are begun, cancelled and dropped; a
    // test may also preset it.
    bool hasDragCandidate = false;
    // The playback of the file dragged over the window, none without one.
    std::shared_ptr<PlaybackControlling> dragCandidatePlayback;
    // Off by default, so tests that compare a whole log after an open are not disturbed by the
    // cancels. Set it before the action, as skipped entries are not kept.
    bool recordsCancels = false;
    // For calls shared by opening and closing. The call still takes effect where the class gives
    // it one; only the entry is left out.
    void noteCancel(std::string entry)
    {
        if (recordsCancels)
            note(std::move(entry));
    }
};

// Methods with an empty body are silent on purpose for the log: noting one would add entries to
// each comparison of a full log. No state is kept here, so showing or hiding the controls has no
// effect on what the getters answer.
class RecordingPresentation final : public PlayerPresentationCoordinating {
public:
    explicit RecordingPresentation(Recording& recording)
        : r_(recording)
    {
    }
    void configureTitlebarBackground(QWidget&) override { r_.note("presentation.configureTitlebarBackground"); }
    void layoutTitlebarBackground() override { }
    // No background view exists, even after configureTitlebarBackground() was noted, so callers
    // get a null pointer.
    QWidget* titlebarBackgroundView() const override { return nullptr; }
    void applyPureWhiteWindowTitle() override { r_.note("presentation.applyPureWhiteWindowTitle"); }
    void applyPureWhiteWindowTitleAfterChromeUpdates() override { }
    void updateFullScreenButtonAvailability() override { }
    void playbackIdentityChanged(const PlaybackState&) override { r_.note("presentation.playbackIdentityChanged"); }
    // The entry keeps only whether the medium changed, as 1 or 0; the state and the last flag are
    // dropped.
    void controlsPlaybackStateChanged(const PlaybackState&, bool mediaChanged, bool) override
    {
        r_.note(std::string("presentation.controlsPlaybackStateChanged mediaChanged=") + (mediaChanged ? "1" : "0"));
    }
    void mouseMoved(bool) override { }
    void pointerEnteredVideo() override { }
    void pointerExitedPlayer() override { }
    void pointerEnteredControls() override { }
    void pointerExitedControls() override { }
    void toggleFullScreen() override { r_.note("presentation.toggleFullScreen"); }
    void leaveForSizing() override { }
    // Goes through noteCancel(), so a test looking for it must set recordsCancels first.
    void forceWindowedAfterMediaClose() override { r_.noteCancel("presentation.forceWindowedAfterMediaClose"); }
    void fitToCurrentScreen() override { }
    // Answers true wherever the point lies, while pointerIsInsidePlayer() below answers false. The
    // two are fixed separately and do not follow one another.
    bool pointerIsEffectivelyInsidePlayer(const QPointF&, const QWidget&) const override { return true; }
    void setWindowChromeVisible(bool, bool) override { }
    bool areControlsVisible() const override { return false; }
    void updateCursorPolicy() override { }
    void showCursor() override { r_.noteCancel("presentation.showCursor"); }
    void cancelCursorTimer() override { }
    void updateSubtitleControlAvoidance(double) override { r_.note("presentation.updateSubtitleControlAvoidance"); }
    ControlVisibilityPolicy controlVisibilityPolicy() const override { return r_.controlVisibilityPolicy; }
    // Only the first text reaches the log; the optional second one is ignored.
    void showStatus(const std::string& text, const std::optional<std::string>&) override
    {
        r_.note("presentation.showStatus " + text);
    }
    void beginMediaTransition() override { r_.note("presentation.beginMediaTransition"); }
    void finishMediaTransition() override { r_.note("presentation.finishMediaTransition"); }
    // The sizes passed in play no part: the test's value comes back unchanged.
    double initialSubtitleOffset(const QSizeF&, const std::optional<QSizeF>&) const override
    {
        return r_.initialSubtitleOffset;
    }
    void settleSubtitleControlAvoidance() override { r_.note("presentation.settleSubtitleControlAvoidance"); }

    // Controls, cursor and indicator, media transitions and the lift.
    void showControls() override { }
    void hideControls() override { }
    void scheduleControlsHide(bool) override { }
    void revealControlsAndScheduleHide() override { }
    void toggleControls() override { }
    void toggleTimeScale() override { }
    bool pointerIsInsidePlayer() const override { return false; }
    void globalMouseMoved() override { }
    void focusGained(const QPointF&) override { }
    void focusLost() override { }
    void beginKeyboardSeekIndicatorHold() override { }
    void endKeyboardSeekIndicatorHold() override { }
    bool isKeyboardSeekIndicatorHeld() const override { return false; }
    void showKeyboardSeekIndicator(double) override { }
    void cancelKeyboardSeekIndicator() override { }
    void beginScrubbing() override { }
    void finishScrubbing() override { }
    void resetForMediaUnload() override { r_.noteCancel("presentation.resetForMediaUnload"); }
    void automatedDiagnosticsVisibilityChanged() override { }
    bool incomingVideoControlsShown() const override { return true; }

private:
    // Not owned. This and the other classes here hold a plain reference, so the Recording has to
    // live longer than they do.
    Recording& r_;
};

// The stand-in's answers, with the calls the window makes recorded.
class RecordingGeometry final : public StandInGeometryCoordinator {
public:
    RecordingGeometry(Recording& recording, PlayerWindowController& player)
        : StandInGeometryCoordinator(player)
        , r_(recording)
    {
    }
    void applyResizeMode(const PlayerResizeMode&, PlayerWindow&) override { r_.note("geometry.applyResizeMode"); }
    // The last argument is a reference the callee could write to; it is left as the caller set it.
    void updateForPlaybackState(const PlaybackState&, bool isRequestedMedia, bool&) override
    {
        r_.note(std::string("geometry.updateForPlaybackState requested=") + (isRequestedMedia ? "1" : "0"));
    }
    void setReplacementVideoHeight(std::optional<double> height) override
    {
        StandInGeometryCoordinator::setReplacementVideoHeight(height);
        r_.note("geometry.setReplacementVideoHeight " + (height ? std::to_string(static_cast<int>(*height)) : "none"));
    }
    // Comes from the test's value, not from the setter above, so setting a height does not change
    // this answer.
    std::optional<double> currentReplacementVideoHeight() const override { return r_.currentReplacementVideoHeight; }
    std::optional<double> videoHeightCue() const override { return r_.videoHeightCue; }
    bool emptyWindowHeightIsAudioDerived() const override { return r_.emptyWindowHeightIsAudioDerived; }
    void setEmptyWindowHeightIsAudioDerived(bool derived) override { r_.emptyWindowHeightIsAudioDerived = derived; }
    PlayerResizeMode resizeMode() const override
    {
        if (r_.presentationWindowedFrame)
            return { .kind = PlayerResizeMode::Kind::presentation };
        return StandInGeometryCoordinator::resizeMode();
    }
    std::optional<QRectF> restoredWindowFrame() const override { return r_.presentationWindowedFrame; }
    void saveWindowGeometry() override { r_.note("geometry.saveWindowGeometry"); }
    void liveResizeEnded() override { r_.note("geometry.liveResizeEnded"); }

private:
    Recording& r_;
};

// Two real indicators (the window lays them out), the last audible volume
// the states published and the stored gesture switch, with its calls
// recorded.
class RecordingVolume final : public VolumeCoordinating {
public:
    // The gesture switch is read from the store once, here. The main indicator is given the root
    // view and is never deleted by this class; the projection's is made without one, so a
    // unique_ptr holds it. Both use the controller's scheduler and the window's frame clock, which
    // must exist by the time this is made.
    RecordingVolume(Recording& recording, PlayerWindowController& player)
        : r_(recording)
        , isGestureEnabled_(player.persistence().isVolumeGestureControlEnabled())
        , mainIndicator_(new VolumeIndicatorView(player.scheduler(), player.playerWindow().frameClock(), &player.rootView()))
        , projectionIndicator_(
              std::make_unique<VolumeIndicatorView>(player.scheduler(), player.playerWindow().frameClock()))
    {
    }
    VolumeIndicatorView& mainIndicatorView() override { return *mainIndicator_; }
    VolumeIndicatorView& projectionIndicatorView() override { return *projectionIndicator_; }
    // The question is dropped, so nothing below depends on whether a projection is active.
    void setProjectionIsActive(std::function<bool()>) override { }
    // Kept, because layout() and synchronizeProjectionIndicator() call it. It may never be set,
    // and calling an empty std::function throws, hence the checks there.
    void setLayoutProjectionIndicator(std::function<void()> layout) override { layoutProjection_ = std::move(layout); }
    // The main indicator takes its bounds first and the projection's layout runs after it.
    void layout(const QRectF& bounds) override
    {
        mainIndicator_->layout(bounds);
        if (layoutProjection_)
            layoutProjection_();
    }
    // A silent state does not overwrite the remembered volume: after 40 and then 0, the last
    // audible volume is still 40.
    void observe(const PlaybackState& state) override
    {
        r_.note("volume.observe");
        if (state.volume > 0)
            lastNonzeroVolume_ = state.volume;
    }
    // The values are copied before the layout runs, so the callback sees the projection's
    // indicator as it will be shown.
    void synchronizeProjectionIndicator() override
    {
        r_.note("volume.synchronizeProjectionIndicator");
        projectionIndicator_->setVolume(mainIndicator_->volume());
        projectionIndicator_->setMuted(mainIndicator_->isMuted());
        projectionIndicator_->setHidden(mainIndicator_->isHidden());
        if (layoutProjection_)
            layoutProjection_();
    }
    double lastNonzeroVolume() const override { return lastNonzeroVolume_; }
    // Never goes below 1: restoring 55 gives 55, while 0.4 or 0 gives 1. This keeps the remembered
    // volume audible.
    void restore(double volume) override { lastNonzeroVolume_ = volume > 1 ? volume : 1; }
    // The request is noted, which shows that the window asked, but there is no motion for it to
    // drive. gestureMotion() answers the same without an entry.
    KeyboardContinuousMotion* keyboardMotion() override
    {
        r_.note("volume.keyboardMotion");
        return nullptr;
    }
    GestureContinuousMotion* gestureMotion() override { return nullptr; }
    void cancelAndHide() override { r_.note("volume.cancelAndHide"); }
    // Only a positive direction is logged as "up"; zero would read as "down". Key code and
    // modifiers are left out.
    void beginKeyboardAdjustment(std::uint16_t, double direction, KeyModifierFlags) override
    {
        r_.note(std::string("volume.beginKeyboardAdjustment ") + (direction > 0 ? "up" : "down"));
    }
    void endKeyboardAdjustment(std::uint16_t) override { r_.note("volume.endKeyboardAdjustment"); }
    void beginContinuousKeyboardAdjustment() override { r_.note("volume.beginContinuousKeyboardAdjustment"); }
    void modifiersChanged(KeyModifierFlags) override { r_.note("volume.modifiersChanged"); }
    void endActiveKeyboardAdjustment() override { r_.note("volume.endActiveKeyboardAdjustment"); }
    void beginMuteKeyHold() override { r_.note("volume.beginMuteKeyHold"); }
    void endMuteKeyHold() override { r_.note("volume.endMuteKeyHold"); }
    void increase() override { r_.note("volume.increase"); }
    void decrease() override { r_.note("volume.decrease"); }
    void toggleMute() override { r_.note("volume.toggleMute"); }
    void handleGesture(double, bool) override { r_.note("volume.handleGesture"); }
    bool isGestureEnabled() const override { return isGestureEnabled_; }
    // Flips the copy held here and does not write to the store, so a window made later starts from
    // the stored value again.
    void toggleGestureEnabled() override { isGestureEnabled_ = !isGestureEnabled_; }

private:
    Recording& r_;
    bool isGestureEnabled_;
    // The answer until an audible state is observed or a volume is restored.
    double lastNonzeroVolume_ = 100;
    VolumeIndicatorView* mainIndicator_;
    std::unique_ptr<VolumeIndicatorView> projectionIndicator_;
    std::function<void()> layoutProjection_;
};

// Behaves as a projection that never opens: there is no window, display or shutter, toggling is
// not offered, and toggle() changes none of those answers. Only the requests are kept.
class RecordingProjection final : public ProjectionCoordinating {
public:
    explicit RecordingProjection(Recording& recording)
        : r_(recording)
    {
    }
    bool hasWindow() const override { return false; }
    std::optional<std::uint32_t> targetDisplayID() const override { return std::nullopt; }
    PrivacyShutterView* privacyShutterView() const override { return nullptr; }
    void layoutContent() override { }
    std::string menuTitle(QWidget*, const PlaybackControlling&) const override { return "Project"; }
    bool canToggle(QWidget*, const PlaybackControlling&) const override { return false; }
    // Logs how many playbacks were passed and whether the shutter is on: two playbacks with it
    // active give "projection.toggle 2 shuttered".
    void toggle(QWidget*, const PlaybackControlling&, const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks,
        bool privacyShutterActive) override
    {
        r_.note("projection.toggle " + std::to_string(playbacks.size()) + (privacyShutterActive ? " shuttered" : ""));
    }
    std::optional<std::string> activeDisplayColorProfileName() const override { return std::nullopt; }
    // The count comes from the caller's list. With RecordingReplacement that list has one element,
    // which gives "projection.stop 1".
    void stop(const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) override
    {
        r_.note("projection.stop " + std::to_string(playbacks.size()));
    }
    void screenParametersChanged(QWidget*, const std::vector<std::shared_ptr<PlaybackControlling>>&) override
    {
        r_.note("projection.screenParametersChanged");
    }
    void mainWindowMoved(const QScreen*, const std::vector<std::shared_ptr<PlaybackControlling>>&) override
    {
        r_.note("projection.mainWindowMoved");
    }

private:
    Recording& r_;
};

// No timing or pairing of clicks happens here: a begin() never turns into a playback command, and
// each call stands alone in the log. cancel() is the one entry that needs recordsCancels.
class RecordingVideoClicks final : public VideoClickPlaybackCoordinating {
public:
    explicit RecordingVideoClicks(Recording& recording)
        : r_(recording)
    {
    }
    void begin() override { r_.note("videoClicks.begin"); }
    void doubleClick() override { r_.note("videoClicks.doubleClick"); }
    void abandonDoubleClickCandidate() override { }
    void reconcile() override { r_.note("videoClicks.reconcile"); }
    void cancel() override { r_.noteCancel("videoClicks.cancel"); }

private:
    Recording& r_;
};

// The window's navigation (so operations really reach the playback), with
// what the fan-out and the tick ask of it recorded. A binary that uses it
// links orvan_navigation_coordinator.
class RecordingNavigation final : public ForwardedOperationSource<PlayerNavigationCoordinating> {
public:
    // The inner coordinator takes its time from the controller's scheduler, so holds and delays
    // follow the same clock as the window. The lambda keeps a reference to the player, which must
    // outlive it.
    RecordingNavigation(Recording& recording, PlayerWindowController& player)
        : r_(recording)
        , inner_(player, [&player] { return player.scheduler().now(); })
    {
    }
    PlayerKeyBindingRouter& keyBindingRouter() override { return inner_.keyBindingRouter(); }
    // The keys' operations, as the stand-in does them.
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers, double holdThreshold) override
    {
        inner_.beginKeyboardTimeNavigation(direction, keyCode, modifiers, holdThreshold);
    }
    void reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers) override
    {
        inner_.reactivateKeyboardTimeNavigation(direction, keyCode, modifiers);
    }
    void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode) override
    {
        inner_.endKeyboardTimeNavigation(keyCode);
    }
    void handleTimeNavigationModifierChange(KeyModifierFlags modifiers) override
    {
        inner_.handleTimeNavigationModifierChange(modifiers);
    }
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        inner_.beginKeyboardFrameNavigation(direction, keyCode);
    }
    void reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        inner_.reactivateKeyboardFrameNavigation(direction, keyCode);
    }
    void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode) override { inner_.endKeyboardFrameHold(keyCode); }
    void performKeyboardPercentageSeek(int number) override { inner_.performKeyboardPercentageSeek(number); }
    void trackingKeyDeactivated() override { inner_.trackingKeyDeactivated(); }
    bool isTimeNavigationHeld() const override { return inner_.isTimeNavigationHeld(); }
    bool isFrameNavigationHeld() const override { return inner_.isFrameNavigationHeld(); }
    // Not passed on: the inner coordinator may have a motion, but the window gets none to advance.
    KeyboardContinuousMotion* keyboardTimeNavigationMotion() override
    {
        r_.note("navigation.keyboardTimeNavigationMotion");
        return nullptr;
    }
    // This and the two calls after it stop at the log, so the inner coordinator does not hear of
    // them.
    void reconcilePlaybackState() override { r_.note("navigation.reconcilePlaybackState"); }
    void mediaChanged() override { r_.note("navigation.mediaChanged"); }
    void updateKeyboardFrameHold() override { r_.note("navigation.updateKeyboardFrameHold"); }
    // An absolute seek ends here and does not reach the playback through the inner coordinator.
    // The target loses its decimals: 12.9 with history and no track reads "navigation.seek 12
    // history=1 track=none".
    void seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID) override
    {
        r_.note("navigation.seek " + std::to_string(static_cast<int>(to)) + " history=" + (recordsHistory ? "1" : "0")
            + " track=" + (videoTrackID ? std::to_string(*videoTrackID) : "none"));
    }
    // Noted first and then really carried out, so this entry comes before any that the seek
    // causes. The offset is cut towards zero in the log, -5.5 becoming -5, while the full value is
    // passed on.
    void seekRelative(double offset) override
    {
        r_.note("navigation.seekRelative " + std::to_string(static_cast<int>(offset)));
        inner_.seekRelative(offset);
    }
    double seekStep(bool isLong) const override { return inner_.seekStep(isLong); }
    std::string seekMenuTitle(std::string_view direction, bool isLong) const override
    {
        return inner_.seekMenuTitle(direction, isLong);
    }
    void stepFrame(KeyboardNavigationDirection direction) override { inner_.stepFrame(direction); }
    void approximateSeekResolved(const ApproximateSeekResolution& resolution) override
    {
        inner_.approximateSeekResolved(resolution);
    }
    bool isPositionPresentationSettled() const override { return inner_.isPositionPresentationSettled(); }
    // Mouse scrubbing and the frame notice are swallowed without an entry.
    void updateMouseScrubbing(double, std::optional<OrderedFramePresentation::Direction>) override { }
    void finishMouseScrubbing(std::optional<double>) override { }
    void presentedFrameChanged() override { }
    void committedScrubSettled(const CommittedScrubResult& result) override { inner_.committedScrubSettled(result); }
    std::optional<double> logicalKeyboardPosition() const override { return inner_.logicalKeyboardPosition(); }
    // The base's version is named explicitly; a plain call would come back to this method and
    // never end.
    void prepareForPlaybackOperation() override
    {
        r_.note("navigation.prepareForPlaybackOperation");
        ForwardedOperationSource::prepareForPlaybackOperation();
    }
    // Only noted, so a hold begun through the inner coordinator is not ended by it. It uses
    // note(), not noteCancel(), and appears whatever recordsCancels says.
    void cancelKeyboardNavigation() override { r_.note("navigation.cancelKeyboardNavigation"); }
    void invalidateDelayedPlaybackRestoration() override
    {
        r_.note("navigation.invalidateDelayedPlaybackRestoration");
        inner_.invalidateDelayedPlaybackRestoration();
    }

private:
    PlaybackOperationSource& forwardedSource() const override { return inner_; }

    Recording& r_;
    // Mutable because forwardedSource() is const but has to give out a reference through which
    // operations can change it.
    mutable PlayerNavigationCoordinator inner_;
};

// States reach the window only when the test hands them over.
class RecordingReplacement final : public MediaReplacementCoordinating {
public:
    RecordingReplacement(Recording& recording, PlayerWindowController& player)
        : r_(recording)
        , player_(player)
    {
    }
    // The log gets the bare file name, and the full behavior is stored for closer checks. The two
    // flags are dropped. Nothing is loaded and no other answer changes, so the outgoing file stays
    // until the test shows another.
    void beginOpen(const std::filesystem::path& url, bool, bool, const MediaReplacementBehavior& behavior) override
    {
        r_.note("mediaReplacement.beginOpen " + url.filename().string());
        r_.openBehaviors.push_back(behavior);
    }
    void configureCallbacks(const std::shared_ptr<PlaybackControlling>&) override
    {
        r_.note("mediaReplacement.configureCallbacks");
    }
    bool isTransitioning() const override { return r_.isTransitioning; }
    bool preservesControlsDuringTransition() const override { return r_.preservesControlsDuringTransition; }
    std::shared_ptr<PlaybackControlling> dragCandidatePlayback() const override { return r_.dragCandidatePlayback; }
    // Assigns the answer in both directions: a refused file also clears a candidate that was
    // waiting from before.
    bool beginDragCandidate(const std::filesystem::path& url) override
    {
        r_.note("mediaReplacement.beginDragCandidate " + url.filename().string());
        r_.hasDragCandidate = r_.acceptsDragCandidate;
        return r_.acceptsDragCandidate;
    }
    bool hasDragCandidate() const override { return r_.hasDragCandidate; }
    // The candidate is cleared each time, even when the entry is left out because cancels are not
    // recorded.
    void cancelDragCandidate() override
    {
        r_.noteCancel("mediaReplacement.cancelDragCandidate");
        r_.hasDragCandidate = false;
    }
    // Uses up the candidate: the first drop after an accepted drag returns true, a second one
    // false. The entry is written in both cases.
    bool acceptDrop(const std::filesystem::path& url) override
    {
        r_.note("mediaReplacement.acceptDrop " + url.filename().string());
        return std::exchange(r_.hasDragCandidate, false);
    }
    // Asks the controller at each call, so the list follows a playback exchanged through
    // setPlayback().
    std::vector<std::shared_ptr<PlaybackControlling>> livePlaybacks() const override { return { player_.playback() }; }
    bool hasPendingMedia() const override { return r_.hasPendingMedia; }
    // Hands back what the caller passed in, with no origin of its own. A test about the origin
    // needs the real coordinator in this place.
    MediaSnapshot historyOrigin(const MediaSnapshot& fallback) const override { return fallback; }
    void setColorProfileEnabled(bool) override { }
    // Only the new name is logged; the old path is ignored, and the behaviors already stored keep
    // the paths they had.
    void relocateHistoryReferences(const std::filesystem::path&, const std::filesystem::path& to) override
    {
        r_.note("mediaReplacement.relocateHistoryReferences " + to.filename().string());
    }
    void prepareForUnload() override { r_.note("mediaReplacement.prepareForUnload"); }

private:
    Recording& r_;
    PlayerWindowController& player_;
};

// Requests end in the log and no track of a playback is ever changed. The lists of subtitle files
// live in the Recording, where a test can fill and read them.
class RecordingTrackSelection final : public TrackSelectionCoordinating {
public:
    explicit RecordingTrackSelection(Recording& recording)
        : r_(recording)
    {
    }
    void restorePendingSelection(const std::optional<SavedMediaState>&) override
    {
        r_.note("trackSelection.restorePendingSelection");
    }
    void applyPendingSelection(PlaybackControlling&, const PlaybackState&) override
    {
        r_.note("trackSelection.applyPendingSelection");
    }
    // Concerns the log only: subtitle files waiting from a drop stay in the Recording until they
    // are taken.
    void clearPendingSelection() override { r_.note("trackSelection.clearPendingSelection"); }
    // The list is handed over and left empty in one step, so the same files cannot be taken twice.
    std::vector<std::filesystem::path> takePendingDropSubtitleURLs() override
    {
        return std::exchange(r_.pendingDropSubtitleURLs, {});
    }
    void setPendingDropSubtitleURLs(std::vector<std::filesystem::path> urls) override
    {
        r_.pendingDropSubtitleURLs = std::move(urls);
    }
    // Adds to what earlier calls passed, repeats included, and writes no log entry. The playback
    // is not touched.
    void attach(const std::vector<std::filesystem::path>& urls, PlaybackControlling&) override
    {
        r_.attachedSubtitleURLs.insert(r_.attachedSubtitleURLs.end(), urls.begin(), urls.end());
    }
    void presentSubtitleAttachmentPanel() override { r_.note("trackSelection.presentSubtitleAttachmentPanel"); }
    void detachAttachedSubtitles() override { r_.note("trackSelection.detachAttachedSubtitles"); }
    // Stays empty, since attach() writes to the Recording instead. A member is needed because the
    // caller gets a reference, which must not point to a temporary.
    const std::vector<std::filesystem::path>& attachedSubtitleURLs() const override { return attached_; }
    bool hasLoadedAttachedSubtitles(const PlaybackState&) const override { return false; }
    bool hasOnlyAttachedSubtitles(const PlaybackState&) const override { return false; }
    void toggleSubtitles() override { r_.note("trackSelection.toggleSubtitles"); }
    void chooseAudioTrack(std::int64_t id) override { r_.note("trackSelection.chooseAudioTrack " + std::to_string(id)); }
    void chooseVideoTrack(std::int64_t id) override { r_.note("trackSelection.chooseVideoTrack " + std::to_string(id)); }
    void chooseSubtitleTrack(std::int64_t id) override
    {
        r_.note("trackSelection.chooseSubtitleTrack " + std::to_string(id));
    }
    void selectAdjacentAudioTrack(bool forward) override { step("Audio", forward); }
    void selectAdjacentVideoTrack(bool forward) override { step("Video", forward); }
    void selectAdjacentSubtitleTrack(bool forward) override { step("Subtitle", forward); }
    // The direction is ignored here and in the two below, so forward and backward give the same
    // track.
    std::optional<AudioTrack> adjacentAudioTrack(const PlaybackState& state, bool) const override
    {
        return adjacent(state.audioTracks);
    }
    std::optional<VideoTrack> adjacentVideoTrack(const PlaybackState& state, bool) const override
    {
        return adjacent(state.videoTracks);
    }
    std::optional<SubtitleTrack> adjacentSubtitleTrack(const PlaybackState& state, bool) const override
    {
        return adjacent(state.subtitleTracks);
    }
    // No menu entries are offered for any kind of track, so menus built from these three stay
    // without them.
    std::vector<std::unique_ptr<QAction>> audioMenuItems(const TrackMenuTarget&, const std::string&) const override
    {
        return {};
    }
    std::vector<std::unique_ptr<QAction>> videoMenuItems(const TrackMenuTarget&, const std::string&) const override
    {
        return {};
    }
    std::vector<std::unique_ptr<QAction>> subtitleMenuItems(const TrackMenuTarget&, const std::string&) const override
    {
        return {};
    }

private:
    // The first of two or more tracks: a step always finds one then.
    template <class T>
    static std::optional<T> adjacent(const std::vector<T>& tracks)
    {
        // The selected track is not looked at: of three tracks the first comes back even if it is
        // the current one. With one track or none there is nothing to step to.
        return tracks.size() >= 2 ? std::optional<T>(tracks.front()) : std::nullopt;
    }
    // The kind is set into the middle of the method's name, so selectAdjacentAudioTrack(true) is
    // logged as "trackSelection.selectAdjacentAudioTrack forward".
    void step(const char* kind, bool forward)
    {
        r_.note(std::string("trackSelection.selectAdjacent") + kind + "Track " + (forward ? "forward" : "backward"));
    }

    Recording& r_;
    std::vector<std::filesystem::path> attached_;
};

// Scrolling is seen but never turned into a gesture, so no volume or position changes come from
// here.
class RecordingGestures final : public PlayerGestureCoordinating {
public:
    explicit RecordingGestures(Recording& recording)
        : r_(recording)
    {
    }
    // Returning false tells the caller that the event was not used.
    bool handleScroll(QWheelEvent&) override
    {
        r_.note("gestures.handleScroll");
        return false;
    }
    void cancel() override { r_.noteCancel("gestures.cancel"); }
    GestureContinuousMotion* scrubMotion() override
    {
        r_.note("gestures.scrubMotion");
        return nullptr;
    }
    void clearActiveAxis() override { }
    bool isPlaybackControlEnabled() const override { return isPlaybackControlEnabled_; }
    // Remembered in this object only. It starts switched on for every window made, whatever an
    // earlier one was set to.
    void setPlaybackControlEnabled(bool enabled) override { isPlaybackControlEnabled_ = enabled; }

private:
    Recording& r_;
    bool isPlaybackControlEnabled_ = true;
};

// Writes nothing to the store. What a test finds there afterwards was put there by the test or by
// something other than these saves.
class RecordingPersistence final : public PlayerPersistenceCoordinating {
public:
    explicit RecordingPersistence(Recording& recording)
        : r_(recording)
    {
    }
    // There is never a state to save, even with a file shown, so a caller has to cope with none.
    std::optional<SavedMediaState> currentMediaState() const override { return std::nullopt; }
    void startCheckpointing() override { r_.note("sessionPersistence.startCheckpointing"); }
    void saveCurrentMediaState() override { r_.note("sessionPersistence.saveCurrentMediaState"); }
    void saveLastSession() override { r_.note("sessionPersistence.saveLastSession"); }
    // One entry of its own; it does not go through the two saves above, so their entries are
    // missing when only this is called.
    void saveAll() override { r_.note("sessionPersistence.saveAll"); }

private:
    Recording& r_;
};

// Never running and without progress, even after start(), which leaves no entry. Only a cancel can
// show in the log.
class RecordingAutomatedDiagnostics final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    explicit RecordingAutomatedDiagnostics(Recording& recording)
        : r_(recording)
    {
    }
    void start() override { }
    void cancel() override { r_.noteCancel("automatedDiagnostics.cancel"); }
    bool isRunning() const override { return false; }
    std::optional<int> progressPercent() const override { return std::nullopt; }

private:
    Recording& r_;
};

class RecordingFrameExport final : public FrameExportCoordinating {
public:
    explicit RecordingFrameExport(Recording& recording)
        : r_(recording)
    {
    }
    // Set by the test alone; exporting a frame or cancelling does not change it.
    bool isExporting() const override { return r_.isExporting; }
    // std::to_string writes six decimals, so position 2 is logged as "frameExport.export
    // 2.000000". No file is written.
    void exportFrame(PlaybackControlling&, double position, QWidget*) override
    {
        r_.note("frameExport.export " + std::to_string(position));
    }
    void cancel() override { r_.noteCancel("frameExport.cancel"); }
    // Logged under the same condition as the cancels. A folder appears with its full path, not
    // just its name.
    void setDirectoryURL(const std::optional<std::filesystem::path>& folder) override
    {
        r_.noteCancel(std::string("frameExport.setDirectoryURL ") + (folder ? folder->string() : "none"));
    }

private:
    Recording& r_;
};

// One of the services a test builds and passes to the controller itself, so it does not come from
// the factory and is not counted in `made`.
class RecordingSleepPrevention final : public SleepPreventing {
public:
    explicit RecordingSleepPrevention(Recording& recording)
        : r_(recording)
    {
    }
    // Each call is logged, even when it repeats the value set before.
    void setActive(bool active) override { r_.note(std::string("sleepPrevention.setActive ") + (active ? "1" : "0")); }

private:
    Recording& r_;
};

// Keeps the handlers it is given in public members, so a test can call them as if a remote command
// had arrived.
class RecordingRemoteCommands final : public RemoteMediaCommanding {
public:
    explicit RecordingRemoteCommands(Recording& recording)
        : r_(recording)
    {
    }
    // Two parameters have the same names as members and hide them, so `this->` is needed there;
    // without it they would be moved onto themselves and the members stay empty.
    void setHandlers(std::function<void()> onToggle, std::function<void()> onPlay, std::function<void()> onPause) override
    {
        onTogglePlayPause = std::move(onToggle);
        this->onPlay = std::move(onPlay);
        this->onPause = std::move(onPause);
    }
    // Logs the user-facing state by name, such as "remoteCommands.update playing"; the playback
    // state itself is dropped.
    void update(const PlaybackState&, UserFacingPlaybackState state) override
    {
        r_.note("remoteCommands.update " + std::string(name(state)));
    }
    // The handlers stay in place after this, so calling them still reaches whatever they capture.
    void shutdown() override { r_.note("remoteCommands.shutdown"); }

    // Empty until setHandlers() is called; calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onTogglePlayPause;
    std::function<void()> onPlay;
    std::function<void()> onPause;

private:
    Recording& r_;
};

class RecordingErrorPresenter final : public MediaOpenErrorPresenting {
public:
    explicit RecordingErrorPresenter(Recording& recording)
        : r_(recording)
    {
    }
    // An alert becomes one entry, with the file's name in front of the reason: "openError
    // missing.mp4: " and then the text. The folder is left out, which keeps the prefix the same
    // wherever the files lie.
    void presentOpenError(const std::filesystem::path& url, const std::string& reason) override
    {
        r_.note("openError " + url.filename().string() + ": " + reason);
    }

private:
    Recording& r_;
};

// Every maker counts what it makes; the ones a test watches record.
inline PlayerCoordinatorFactory recordingFactory(Recording& r)
{
    PlayerCoordinatorFactory factory = PlayerCoordinatorFactory::standIns();
    // Each maker takes its own copy of this lambda, since the local one is gone when they run; the
    // copies all refer to the same Recording.
    const auto count = [&r](const char* name) { ++r.made[name]; };
    factory.geometry = [&r, count](PlayerWindowController& player) {
        count("geometry");
        return std::make_unique<RecordingGeometry>(r, player);
    };
    factory.presentation = [&r, count](PlayerWindowController&) {
        count("presentation");
        return std::make_unique<RecordingPresentation>(r);
    };
    factory.volume = [&r, count](PlayerWindowController& player, VolumeCoordinatorConnections connections) {
        count("volume");
        // Kept before the coordinator exists, so a test can call the window's side of these
        // connections directly.
        r.volumeConnections = std::move(connections);
        return std::make_unique<RecordingVolume>(r, player);
    };
    factory.projection = [&r, count](PlayerWindowController&, VolumeIndicatorView&) {
        count("projection");
        return std::make_unique<RecordingProjection>(r);
    };
    factory.videoClicks = [&r, count](PlayerWindowController&) {
        count("videoClicks");
        return std::make_unique<RecordingVideoClicks>(r);
    };
    // The only maker written out here that returns a shared_ptr; the others return unique owners.
    factory.navigation = [&r, count](PlayerWindowController& player) {
        count("navigation");
        return std::make_shared<RecordingNavigation>(r, player);
    };
    factory.sessionPersistence = [&r, count](PlayerWindowController&) {
        count("sessionPersistence");
        return std::make_unique<RecordingPersistence>(r);
    };
    factory.mediaReplacement = [&r, count](PlayerWindowController& player) {
        count("mediaReplacement");
        return std::make_unique<RecordingReplacement>(r, player);
    };
    factory.automatedDiagnostics = [&r, count](PlayerWindowController&) {
        count("automatedDiagnostics");
        return std::make_unique<RecordingAutomatedDiagnostics>(r);
    };
    factory.trackSelection = [&r, count](PlayerWindowController&, TrackSelectionConnections connections) {
        count("trackSelection");
        r.trackConnections = std::move(connections);
        return std::make_unique<RecordingTrackSelection>(r);
    };
    // Wraps an existing maker whose coordinator is used as it is, so only the count is added. T is
    // deduced from the maker passed in.
    const auto countStandIn = [count]<class T>(const char* name, PlayerCoordinatorFactory::Maker<T> make) {
        return [count, name, make](PlayerWindowController& player) {
            count(name);
            return make(player);
        };
    };
    // The old maker is passed by value and copied into the wrapper before the field is
    // overwritten. Holding it by reference would make the wrapper call itself without end.
    factory.history = countStandIn("history", factory.history);
    factory.gestures = [&r, count](PlayerWindowController&) {
        count("gestures");
        return std::make_unique<RecordingGestures>(r);
    };
    factory.frameExport = [&r, count](PlayerWindowController&) {
        count("frameExport");
        return std::make_unique<RecordingFrameExport>(r);
    };
    factory.speechAnalysis = countStandIn("speechAnalysis", factory.speechAnalysis);
    return factory;
}

} // namespace orvan::test
