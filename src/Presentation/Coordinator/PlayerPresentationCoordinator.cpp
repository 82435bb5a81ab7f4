/*
 * Pointer, focus, key, scrub and playback events arrive here and are reduced to a few flags:
 * whether the controls are up, whether the pointer is inside the player or over the strip, and how
 * many seek keys are held. The handlers then go through showControls, hideControls and
 * scheduleControlsHide, which set the strip, the window chrome and the cursor together. Showing
 * does not arm a hide, so a handler that wants the controls to go away again calls
 * scheduleControlsHide after showControls. Delayed steps are held in timer members, and the
 * controls' hide tests its conditions both when armed and when fired.
 */
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"

#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace orvan {

namespace {

// Fills in the callbacks the caller left empty, so a test may replace one and keep the desktop's
// answer for the other. The default focus callback keeps a reference to the player, which must
// outlive the environment.
PlayerPresentationEnvironment completed(PlayerPresentationEnvironment environment, PlayerWindowController& player)
{
    if (!environment.isAppActiveAndWindowKey) {
        environment.isAppActiveAndWindowKey = [&player] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive && player.playerWindow().isActiveWindow();
        };
    }
    if (!environment.pointerLocation)
        environment.pointerLocation = [] { return QPointF(QCursor::pos()); };
    return environment;
}

} // namespace

// The presentation mode receives this object while it is still being constructed. It is declared
// as the last member, so the others are already initialised by then.
PlayerPresentationCoordinator::PlayerPresentationCoordinator(PlayerWindowController& player,
    PlayerPresentationEnvironment environment)
    : player_(player)
    , environment_(completed(std::move(environment), player))
    , scheduler_(player.scheduler())
    , chromeOpacity_(player.scheduler(), 1)
    , mode_(player, *this)
{
}

// This reaches the player's window, which must still exist when the coordinator is destroyed.
PlayerPresentationCoordinator::~PlayerPresentationCoordinator()
{
    // The cursor this coordinator hid comes back with it.
    showCursor();
}

// MARK: - Conditions

bool PlayerPresentationCoordinator::mediaPresent() const { return player_.playback()->state().hasMedia(); }
bool PlayerPresentationCoordinator::isVideoMedia() const { return player_.playback()->state().hasVideo(); }
bool PlayerPresentationCoordinator::isAudioMedia() const { return player_.playback()->state().isAudioOnly(); }
bool PlayerPresentationCoordinator::isPresentationMode() const { return player_.geometry().isPresentationMode(); }
bool PlayerPresentationCoordinator::isInTransition() const { return player_.mediaReplacement().isTransitioning(); }
bool PlayerPresentationCoordinator::isScrubbing() const { return player_.playback()->isScrubbing(); }
bool PlayerPresentationCoordinator::isAppActiveAndWindowKey() const { return environment_.isAppActiveAndWindowKey(); }

bool PlayerPresentationCoordinator::isAutomatedRun() const
{
    return player_.automatedPlaybackDiagnosticsCoordinator().isRunning();
}

// A transition or a file dragged over the window: the pointer decides nothing.
bool PlayerPresentationCoordinator::isInputBlocked() const { return isInTransition() || player_.isFileDragActive(); }

bool PlayerPresentationCoordinator::keyboardSeekIndicatorGatePasses() const
{
    return isVideoMedia() && !isInTransition() && isAutomatic();
}

bool PlayerPresentationCoordinator::pointerIsEffectivelyInside(const QPointF& point) const
{
    return mode_.pointerIsEffectivelyInsidePlayer(point, player_.playerWindow());
}

bool PlayerPresentationCoordinator::pointerIsOverControlStrip(const QPointF& point) const
{
    // This is a test of geometry alone: the desktop point is mapped into the strip's own
    // coordinates, whether or not the strip is currently shown.
    const ControlsView& controls = strip();
    return controls.rect().contains(controls.mapFromGlobal(point.toPoint()));
}

ControlsView& PlayerPresentationCoordinator::strip() const { return player_.controlsView(); }

// MARK: - Controls

void PlayerPresentationCoordinator::showControls()
{
    // Without media the strip, the chrome and the cursor stay as they are.
    if (!mediaPresent())
        return;
    // A held seek key keeps its indicator under the full controls. Otherwise the indicator and its
    // timer are dropped, since the controls now take its place.
    if (keyboardSeekIndicatorHoldCount_ == 0)
        hideKeyboardSeekIndicatorPresentation();
    areControlsVisible_ = true;
    strip().setVisuallyShown(true);
    setWindowChromeVisible(true, true);
    cursorTimer_.cancel();
    showCursor();
}

void PlayerPresentationCoordinator::hideControls()
{
    // The timer is cancelled before the check for an automated run, so a refused hide also leaves
    // nothing pending.
    controlsHideTimer_.cancel();
    // An automated run keeps the controls up.
    if (isAutomatedRun())
        return;
    // The flag has to be cleared before updateCursorPolicy runs below, because that method does
    // not arm the cursor's hide while the controls count as visible.
    areControlsVisible_ = false;
    strip().setVisuallyShown(false);
    // Without media and for sound the title strip stays.
    setWindowChromeVisible(!isVideoMedia(), true);
    cursorTimer_.cancel();
    // In the presentation, with the pointer inside and the window focused, the cursor goes
    // together with the controls instead of waiting for its own delay.
    if (isVideoMedia() && isPresentationMode() && isAutomatic() && pointerIsInsidePlayer_ && isAppActiveAndWindowKey()
        && !cursorHidden_) {
        hideCursorNow();
        return;
    }
    updateCursorPolicy();
}

void PlayerPresentationCoordinator::scheduleControlsHide(bool afterDiagnostics)
{
    // Each call restarts the countdown, and a blocked call still removes the one that was running.
    // With the pointer over the strip, for example, the old timer is cancelled and none replaces
    // it until pointerExitedControls asks again.
    controlsHideTimer_.cancel();
    // afterDiagnostics waives the visibility policy and nothing else; a scrub, a held key or a
    // transition still blocks the hide.
    const bool blocked = isAutomatedRun() || !isVideoMedia() || isInTransition()
        || (!isAutomatic() && !afterDiagnostics) || keyboardSeekIndicatorHoldCount_ != 0 || pointerIsOverControls_
        || isScrubbing();
    if (blocked)
        return;
    controlsHideTimer_ = scheduler_.after(AppPolicy::Controls::autoHideDelay(),
        [this, afterDiagnostics] { controlsHideTimerFired(afterDiagnostics); });
}

// Whatever changed since it was armed, the hide happens only if it still
// would have been armed; otherwise the next event arms a new one.
void PlayerPresentationCoordinator::controlsHideTimerFired(bool afterDiagnostics)
{
    // This is the exact negation of the blocked condition in scheduleControlsHide, so a condition
    // added to one belongs in the other too.
    const bool stillDue = !isAutomatedRun() && isVideoMedia() && !isInTransition()
        && (isAutomatic() || afterDiagnostics) && keyboardSeekIndicatorHoldCount_ == 0 && !pointerIsOverControls_
        && !isScrubbing();
    if (stillDue)
        hideControls();
}

void PlayerPresentationCoordinator::revealControlsAndScheduleHide()
{
    showControls();
    scheduleControlsHide(false);
}

void PlayerPresentationCoordinator::toggleControls()
{
    if (!isVideoMedia() || isInTransition())
        return;
    if (!isAutomatic()) {
        controlVisibilityPolicy_ = ControlVisibilityPolicy::automatic;
        showControls();
        scheduleControlsHide(false);
    } else {
        // The policy changes before hideControls is called, so that method no longer sees the
        // automatic policy and leaves the cursor to updateCursorPolicy.
        controlVisibilityPolicy_ = ControlVisibilityPolicy::alwaysHidden;
        // Keys may still be down here. Their later release finds a count of 0, which
        // endKeyboardSeekIndicatorHold keeps at 0.
        keyboardSeekIndicatorHoldCount_ = 0;
        hideKeyboardSeekIndicatorPresentation();
        player_.volumeCoordinator().cancelAndHide();
        hideControls();
        // hideControls returns early during an automated run without reaching the cursor, so the
        // cursor's rule is applied here as well.
        updateCursorPolicy();
    }
    revalidateMenus();
}

void PlayerPresentationCoordinator::toggleTimeScale()
{
    // With the controls kept hidden, the time scale can still be switched for sound, whose
    // controls are shown regardless of that choice.
    if (!isAutomatic() && !isAudioMedia())
        return;
    ControlsView& controls = strip();
    const bool shown = !controls.showsTimeScale();
    controls.setTimeScaleShown(shown, controls.isVisuallyShown());
    // The choice is stored even when no media is open; only the reveal below depends on media.
    player_.persistence().setShowsTimeScale(shown);
    if (mediaPresent()) {
        showControls();
        scheduleControlsHide(false);
    }
    revalidateMenus();
}

// MARK: - Pointer and focus

void PlayerPresentationCoordinator::mouseMoved(bool overControls)
{
    // While input is blocked the inside and over-strip flags keep their last values as well.
    if (isInputBlocked())
        return;
    // The position comes from the environment rather than from the event, so a move that turns out
    // to lie outside the player is handled as an exit.
    if (!pointerIsEffectivelyInside(environment_.pointerLocation())) {
        pointerExitedPlayer();
        return;
    }
    pointerIsInsidePlayer_ = true;
    showCursor();
    revealForPointer(overControls);
}

// The pointer is inside: sound shows its controls, video its controls
// until the delay (none while over the strip) unless they are kept hidden.
void PlayerPresentationCoordinator::revealForPointer(bool overControls)
{
    if (!mediaPresent())
        return;
    if (isAudioMedia()) {
        showControls();
        return;
    }
    if (!isAutomatic()) {
        // Controls that are kept hidden stay hidden on a move. In the presentation the cursor
        // returns and its delay starts again.
        if (isPresentationMode())
            updateCursorPolicy();
        return;
    }
    showControls();
    if (overControls)
        controlsHideTimer_.cancel();
    else
        scheduleControlsHide(false);
}

void PlayerPresentationCoordinator::pointerEnteredVideo()
{
    if (isInputBlocked())
        return;
    pointerIsInsidePlayer_ = true;
    // mouseMoved checks the position again and may turn this entry back into an exit.
    mouseMoved(false);
}

void PlayerPresentationCoordinator::pointerExitedPlayer()
{
    if (isInputBlocked())
        return;
    pointerIsInsidePlayer_ = false;
    pointerIsOverControls_ = false;
    cursorTimer_.cancel();
    showCursor();
    // A scrub may be dragged out of the window, so the controls stay up. The flags are already
    // cleared, which makes finishScrubbing hide the controls at once when the scrub ends outside.
    if (isScrubbing())
        return;
    if (isVideoMedia() && isAutomatic()) {
        hideControls();
        showCursor();
    }
}

void PlayerPresentationCoordinator::pointerEnteredControls()
{
    if (isInputBlocked())
        return;
    pointerIsInsidePlayer_ = true;
    pointerIsOverControls_ = true;
    showCursor();
    controlsHideTimer_.cancel();
    // The flags above are recorded even when the controls are kept hidden, so scheduleControlsHide
    // knows where the pointer is if the policy changes.
    if (!isAutomatic() && !isAudioMedia())
        return;
    showControls();
}

void PlayerPresentationCoordinator::pointerExitedControls()
{
    if (isInputBlocked())
        return;
    pointerIsOverControls_ = false;
    if (isVideoMedia() && isAutomatic())
        scheduleControlsHide(false);
}

void PlayerPresentationCoordinator::globalMouseMoved()
{
    if (isInputBlocked() || !isVideoMedia() || !isAutomatic())
        return;
    // A global move can end the pointer's stay but not begin one; revealing the controls is left
    // to mouseMoved and the enter events.
    if (!pointerIsEffectivelyInside(environment_.pointerLocation()))
        pointerExitedPlayer();
}

void PlayerPresentationCoordinator::updateGlobalPointerPoll()
{
    // Often enough to follow a hand, rarely enough to cost nothing.
    constexpr double pollInterval = 0.05;
    if (!isPresentationMode() || !isVideoMedia()) {
        globalPointerPoll_.cancel();
        return;
    }
    // A running poll is left alone, so repeated calls do not reset its last known position.
    if (globalPointerPoll_.isActive())
        return;
    // Starting from the present position keeps the first tick from taking a resting pointer for a
    // move.
    lastPolledPointer_ = environment_.pointerLocation();
    globalPointerPoll_ = scheduler_.every(pollInterval, [this] { pollGlobalPointer(); });
}

void PlayerPresentationCoordinator::pollGlobalPointer()
{
    // The presentation may have ended by a way that did not stop the poll.
    if (!isPresentationMode() || !isVideoMedia()) {
        globalPointerPoll_.cancel();
        return;
    }
    const QPointF pointer = environment_.pointerLocation();
    // A resting pointer yields no event, so one that lies outside does not repeat the exit at each
    // tick.
    if (pointer == lastPolledPointer_)
        return;
    lastPolledPointer_ = pointer;
    globalMouseMoved();
}

void PlayerPresentationCoordinator::focusGained(const QPointF& pointer)
{
    // The pointer's flags are not touched during a transition or file drag, but the cursor's rule
    // depends on focus and is applied anyway.
    if (isInputBlocked()) {
        updateCursorPolicy();
        return;
    }
    if (!pointerIsEffectivelyInside(pointer)) {
        pointerIsInsidePlayer_ = false;
        pointerIsOverControls_ = false;
        updateCursorPolicy();
        return;
    }
    pointerIsInsidePlayer_ = true;
    // The place is worked out from the geometry instead of waiting for an enter event. If it is
    // over the strip, revealForPointer shows the controls without arming their hide.
    pointerIsOverControls_ = pointerIsOverControlStrip(pointer);
    showCursor();
    revealForPointer(pointerIsOverControls_);
}

void PlayerPresentationCoordinator::focusLost()
{
    cursorTimer_.cancel();
    showCursor();
}

// MARK: - Keyboard seek indicator and scrubbing

void PlayerPresentationCoordinator::beginKeyboardSeekIndicatorHold()
{
    // The hold is counted before the gate is checked, so a key pressed while the gate is closed
    // still matches its release.
    ++keyboardSeekIndicatorHoldCount_;
    if (!keyboardSeekIndicatorGatePasses())
        return;
    keyboardSeekIndicatorHideTimer_.cancel();
    controlsHideTimer_.cancel();
    strip().setKeyboardSeekIndicatorShown(true);
}

void PlayerPresentationCoordinator::endKeyboardSeekIndicatorHold()
{
    // Holds nest: with two keys down the count goes from 2 to 1 and the indicator stays, then from
    // 1 to 0 and its timer starts. A release after a reset stays at 0 instead of going negative.
    keyboardSeekIndicatorHoldCount_ = keyboardSeekIndicatorHoldCount_ > 1 ? keyboardSeekIndicatorHoldCount_ - 1 : 0;
    if (keyboardSeekIndicatorHoldCount_ != 0 || !keyboardSeekIndicatorGatePasses())
        return;
    keyboardSeekIndicatorHideTimer_ = scheduler_.after(AppPolicy::Controls::autoHideDelay(), [this] {
        strip().setKeyboardSeekIndicatorShown(false);
        keyboardSeekIndicatorHideTimer_.cancel();
    });
    // Beginning the hold cancelled the controls' hide, so it is armed again here. The count must
    // already be 0, or the call would be refused.
    scheduleControlsHide(false);
}

void PlayerPresentationCoordinator::showKeyboardSeekIndicator(double duration)
{
    if (!keyboardSeekIndicatorGatePasses())
        return;
    // The controls' countdown is stopped for as long as the indicator shows and starts afresh
    // afterwards, so visible controls last for the duration plus the usual hide delay.
    controlsHideTimer_.cancel();
    strip().setKeyboardSeekIndicatorShown(true);
    // With a hold open the hold's end takes over.
    keyboardSeekIndicatorHideTimer_ = scheduler_.after(duration, [this] {
        if (keyboardSeekIndicatorHoldCount_ != 0)
            return;
        strip().setKeyboardSeekIndicatorShown(false);
        keyboardSeekIndicatorHideTimer_.cancel();
        scheduleControlsHide(false);
    });
}

void PlayerPresentationCoordinator::hideKeyboardSeekIndicatorPresentation()
{
    // This leaves the hold count alone; callers that also end the hold set it to 0 first.
    keyboardSeekIndicatorHideTimer_.cancel();
    strip().setKeyboardSeekIndicatorShown(false);
}

void PlayerPresentationCoordinator::cancelKeyboardSeekIndicator()
{
    keyboardSeekIndicatorHoldCount_ = 0;
    hideKeyboardSeekIndicatorPresentation();
}

void PlayerPresentationCoordinator::beginScrubbing()
{
    controlsHideTimer_.cancel();
    if (!isAutomatic() && !isAudioMedia())
        return;
    showControls();
}

void PlayerPresentationCoordinator::finishScrubbing()
{
    // The playback must have stopped reporting a scrub by now, because scheduleControlsHide arms
    // nothing during one.
    if (pointerIsInsidePlayer_)
        scheduleControlsHide(false);
    else
        hideControls();
}

// MARK: - Media, states and automated runs

void PlayerPresentationCoordinator::controlsPlaybackStateChanged(const PlaybackState& state, bool mediaChanged,
    bool preservesControlsDuringTransition)
{
    // States passed through during such a replacement, even one without media, must not take the
    // controls down; finishMediaTransition resumes the countdown.
    if (isInTransition() && preservesControlsDuringTransition)
        return;
    if (!state.hasMedia()) {
        player_.volumeCoordinator().cancelAndHide();
        keyboardSeekIndicatorHoldCount_ = 0;
        hideKeyboardSeekIndicatorPresentation();
        hideControls();
        return;
    }
    if (state.mediaKind == MediaKind::unknown) {
        hideControls();
        return;
    }
    if (state.mediaKind == MediaKind::audio) {
        // Sound keeps its controls.
        controlsHideTimer_.cancel();
        showControls();
        return;
    }
    if (!isAutomatic()) {
        hideControls();
        return;
    }
    // A state change within the same video, such as a pause, neither reveals the controls nor
    // restarts their countdown.
    if (mediaChanged) {
        showControls();
        scheduleControlsHide(false);
    }
}

void PlayerPresentationCoordinator::beginMediaTransition()
{
    // The controls stay as they are: a replacement that preserves them
    // keeps them up.
    transitionControlsWereVisible_ = areControlsVisible_;
    // No hide can be armed again while the transition lasts, so finishMediaTransition has to do
    // it.
    controlsHideTimer_.cancel();
    keyboardSeekIndicatorHoldCount_ = 0;
    hideKeyboardSeekIndicatorPresentation();
}

void PlayerPresentationCoordinator::finishMediaTransition()
{
    if (isAudioMedia()) {
        showControls();
        return;
    }
    // The transition must already have ended when this runs, or scheduleControlsHide would refuse.
    if (transitionControlsWereVisible_ && isVideoMedia() && isAutomatic())
        scheduleControlsHide(false);
}

void PlayerPresentationCoordinator::resetForMediaUnload()
{
    // The strip itself is not hidden here; controlsPlaybackStateChanged does that when it receives
    // a state without media.
    controlsHideTimer_.cancel();
    keyboardSeekIndicatorHoldCount_ = 0;
    hideKeyboardSeekIndicatorPresentation();
    statusDisplayTimer_.cancel();
    player_.statusDisplayView().clearImmediately();
    cursorTimer_.cancel();
}

// During a run nothing hides the controls; when it ends they hide after
// the usual delay, whatever the user's choice.
void PlayerPresentationCoordinator::automatedDiagnosticsVisibilityChanged()
{
    if (!isAutomatedRun()) {
        showControls();
        // Passing true lets the hide go ahead even if the user keeps the controls hidden, which
        // would otherwise leave them up after the run.
        scheduleControlsHide(true);
        return;
    }
    controlsHideTimer_.cancel();
    if (!areControlsVisible_)
        showControls();
}

// MARK: - Status line

void PlayerPresentationCoordinator::showStatus(const std::string& text, const std::optional<std::string>& symbolName)
{
    // The previous message's timer goes first, so it cannot expire the new message early.
    statusDisplayTimer_.cancel();
    player_.statusDisplayView().showTemporary(QString::fromStdString(text),
        symbolName ? std::optional<QString>(QString::fromStdString(*symbolName)) : std::nullopt);
    const double timeout = AppPolicy::Controls::statusDisplayTimeout();
    // The strip appears as seek indicator for the same time as the message. If the indicator's
    // gate is closed, the message is shown without it.
    showKeyboardSeekIndicator(timeout);
    statusDisplayTimer_ = scheduler_.after(timeout, [this] {
        player_.statusDisplayView().expireTemporary();
        statusDisplayTimer_.cancel();
    });
}

} // namespace orvan
