/*
 * Changes the volume and mute state of the playback and its mirror from keys, menu steps and
 * scrolls, and shows the result on the indicators. Each input reads the current state, works out a
 * target and ends in commit, which writes the engines and the store; held keys and scrolls get
 * there through a motion object that presents values and commits them by callback. An upward
 * change while muted only unmutes. The last volume above 0 is remembered for that, and a muted
 * presentation set during a key hold keeps published states from changing the icon.
 */
#include "Controls/Volume/VolumeCoordinator.hpp"

#include "Controls/GestureContinuousMotion.hpp"
#include "Controls/KeyboardContinuousMotion.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Controls/VolumeKeyboardPolicy.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

#include <cassert>

namespace orvan {

namespace {

constexpr ContinuousMotionRange volumeRange { 0, 100 };

// The displayed scale: a value that is not a number is silence.
double withinVolumeScale(double volume)
{
    if (!(volume > 0))
        return 0;
    return volume < 100 ? volume : 100;
}

} // namespace

VolumeCoordinator::VolumeCoordinator(PersistenceStore& persistence, Scheduler& scheduler, DisplayLink& frameClock,
    bool automaticallySchedulesMotion, VolumeCoordinatorConnections connections)
    : mainIndicator_(new VolumeIndicatorView(scheduler, frameClock))
    , projectionIndicator_(new VolumeIndicatorView(scheduler, frameClock))
    , persistence_(persistence)
    , connections_(std::move(connections))
    , scheduler_(scheduler)
    , automaticallySchedulesMotion_(automaticallySchedulesMotion)
    , isGestureEnabled_(persistence.isVolumeGestureControlEnabled())
    , lifetime_(std::make_shared<VolumeCoordinator*>(this))
{
    mainIndicator_->hide();
    projectionIndicator_->hide();
}

VolumeCoordinator::~VolumeCoordinator()
{
    // Each view goes with the coordinator unless the window it was put
    // into has taken it along already.
    delete mainIndicator_.data();
    delete projectionIndicator_.data();
}

std::unique_ptr<VolumeCoordinating> VolumeCoordinator::make(
    PlayerWindowController& player, VolumeCoordinatorConnections connections)
{
    return std::make_unique<VolumeCoordinator>(player.persistence(), player.scheduler(),
        player.playerWindow().frameClock(), player.automaticallySchedulesVolumeMotion(), std::move(connections));
}

VolumeIndicatorView& VolumeCoordinator::mainIndicatorView() { return *mainIndicator_; }

VolumeIndicatorView& VolumeCoordinator::projectionIndicatorView() { return *projectionIndicator_; }

void VolumeCoordinator::setProjectionIsActive(std::function<bool()> query) { projectionIsActive_ = std::move(query); }

void VolumeCoordinator::setLayoutProjectionIndicator(std::function<void()> layout)
{
    layoutProjectionIndicator_ = std::move(layout);
}

// MARK: - Engines and the store

std::optional<PlaybackState> VolumeCoordinator::currentState() const
{
    // An unset connection and one that returns no playback are treated alike.
    const auto playback = connections_.playback ? connections_.playback() : nullptr;
    if (!playback)
        return std::nullopt;
    return playback->state();
}

bool VolumeCoordinator::hasMedia() const
{
    const auto state = currentState();
    return state && state->url.has_value();
}

void VolumeCoordinator::commit(double volume)
{
    // The value is limited once, so both engines and the store receive the same number. The store
    // is written even when no playback is connected.
    const double committed = withinVolumeScale(volume);
    if (const auto playback = connections_.playback ? connections_.playback() : nullptr)
        playback->setVolume(committed);
    if (const auto mirrored = connections_.mirroredPlayback ? connections_.mirroredPlayback() : nullptr)
        mirrored->setVolume(committed);
    persistence_.setVolume(committed);
}

void VolumeCoordinator::setMutedOnEveryEngine(bool muted)
{
    if (const auto playback = connections_.playback ? connections_.playback() : nullptr)
        playback->setMuted(muted);
    if (const auto mirrored = connections_.mirroredPlayback ? connections_.mirroredPlayback() : nullptr)
        mirrored->setMuted(muted);
}

// Lifts the mute and returns the volume to present. It is the shared path of the menu, the keys
// and the scroll, so they all come back at the same level.
double VolumeCoordinator::unmuteForUpwardChange()
{
    const auto state = currentState();
    double volume = state ? state->volume : 0;
    // Unmuting at 0 would stay silent, so the remembered volume is committed first: muted at 0
    // with 35 remembered, the sound returns at 35.
    if (volume == 0) {
        volume = lastNonzeroVolume_;
        commit(volume);
    }
    setMutedOnEveryEngine(false);
    return withinVolumeScale(volume);
}

void VolumeCoordinator::unmuteWithoutIncreasingVolume()
{
    const double volume = unmuteForUpwardChange();
    updateIndicators(volume, false);
    showIndicator();
    scheduleIndicatorHide();
}

// A stored 0.4 or a value that is not a number becomes 1, so unmuting after a restore is never
// silent.
void VolumeCoordinator::restore(double volume) { lastNonzeroVolume_ = volume > 1 ? volume : 1; }

void VolumeCoordinator::observe(const PlaybackState& state)
{
    // A published 0 is passed over, which keeps the earlier volume available for unmuting.
    if (state.volume > 0)
        lastNonzeroVolume_ = state.volume;
    // During a key hold the presentation chosen at the press stands, and a state published
    // meanwhile cannot switch the icon.
    if (!keyboardMutedPresentation_ && mainIndicator_->isMuted() != state.isMuted)
        mainIndicator_->setMuted(state.isMuted);
}

// MARK: - Mute and the menu's steps

void VolumeCoordinator::toggleMute()
{
    const auto state = currentState();
    if (!state || !state->url)
        return;
    if (state->isMuted) {
        unmuteWithoutIncreasingVolume();
        return;
    }
    // Muting at 0 keeps the volume that unmuting returns to.
    if (state->volume > 0)
        lastNonzeroVolume_ = state->volume;
    setMutedOnEveryEngine(true);
    // The state is a copy taken before the engines were muted, so its own flag is still false and
    // true is passed instead.
    updateIndicators(state->volume, true);
    showIndicator();
    scheduleIndicatorHide();
}

void VolumeCoordinator::beginMuteKeyHold()
{
    // A hide scheduled by the toggle just before is cancelled, or the indicator would vanish under
    // the held key.
    muteKeyIsHeld_ = true;
    indicatorHideTimer_.cancel();
}

void VolumeCoordinator::endMuteKeyHold()
{
    // The flag falls first, so the hide is scheduled with the key already counted as up.
    muteKeyIsHeld_ = false;
    scheduleIndicatorHide();
}

void VolumeCoordinator::increase() { step(+1); }

void VolumeCoordinator::decrease() { step(-1); }

void VolumeCoordinator::step(double direction)
{
    const auto state = currentState();
    if (!state || !state->url)
        return;
    // Louder while muted only unmutes; Quieter lowers and leaves it muted.
    if (direction > 0 && state->isMuted) {
        unmuteWithoutIncreasingVolume();
        return;
    }
    // The step starts from the playback's volume. Commit limits the result itself; the indicator
    // is given the same limited value, so the two agree.
    const double volume = VolumeKeyboardPolicy::nextGridValue(state->volume, direction, AppPolicy::Volume::step());
    commit(volume);
    updateIndicators(withinVolumeScale(volume), std::nullopt);
    showIndicator();
    scheduleIndicatorHide();
}

// MARK: - Held keys

// Made afresh for each hold, so that the policy's timings are read as it
// starts; a motion still settling gives way to it.
KeyboardContinuousMotion& VolumeCoordinator::makeKeyboardMotion()
{
    namespace Motion = AppPolicy::Volume::KeyboardMotion;
    // Assigning destroys the previous motion together with its callbacks, so an old one can no
    // longer commit over the new hold. The callbacks capture this, which is sound because the
    // coordinator owns the motion.
    keyboardMotion_ = std::make_unique<KeyboardContinuousMotion>(
        KeyboardContinuousMotionConfiguration {
            .range = volumeRange,
            .initialStepDuration = PlayerKeyBindings::standardHold().threshold,
            .continuousStepsPerSecond = Motion::continuousStepsPerSecond(),
            .commitFrequency = Motion::commitFrequency(),
            .refreshFrequency = Motion::refreshFrequency(),
            .easeOutDuration = Motion::easeOutDuration(),
            .automaticallySchedulesUpdates = automaticallySchedulesMotion_,
            .settlesToNextGridOnEnd = true,
            .commitsFinalValueOnEnd = true,
        },
        scheduler_);
    keyboardMotion_->onPresentation = [this](double volume) { updateIndicators(volume, std::nullopt); };
    keyboardMotion_->onCommit = [this](double volume) { commit(volume); };
    // The muted presentation is let go only once the value has settled, not at the key's release,
    // so the icon holds steady through the easing.
    keyboardMotion_->onSettled = [this] {
        keyboardMutedPresentation_.reset();
        scheduleIndicatorHide();
    };
    return *keyboardMotion_;
}

void VolumeCoordinator::beginKeyboardAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers)
{
    // This is read before the new code replaces the old. Pressing Down while Up is held therefore
    // redirects the running motion rather than beginning another.
    const bool wasActive = activeKeyboardKeyCode_.has_value();
    activeKeyboardKeyCode_ = keyCode;
    if (wasActive)
        changeKeyboardMotion(direction, modifiers);
    else
        beginKeyboardMotion(direction, modifiers);
}

void VolumeCoordinator::beginKeyboardMotion(double direction, KeyModifierFlags modifiers)
{
    // A press refused here has already been recorded as the active key by the caller. A further
    // key then goes to changeKeyboardMotion, which returns because nothing is held; the active
    // key's release clears the code.
    const auto state = currentState();
    if (!state || !state->url || connections_.mediaIsTransitioning() || keyboardIsHeld_)
        return;
    const double step = VolumeKeyboardPolicy::step(modifiers);
    const bool unmuting = direction > 0 && state->isMuted;
    double volume = withinVolumeScale(state->volume);
    double initialTarget = 0;
    if (unmuting) {
        // The press only unmutes: it goes back to the volume there was.
        volume = unmuteForUpwardChange();
        // Start and target are the same volume, so the first step has no distance to cover.
        keyboardMutedPresentation_ = false;
        initialTarget = volume;
    } else {
        keyboardMutedPresentation_ = state->isMuted;
        initialTarget = VolumeKeyboardPolicy::nextGridValue(volume, direction, step);
    }
    // The flag is set only after all the checks, so it means that a motion was really begun for
    // this hold.
    keyboardIsHeld_ = true;
    makeKeyboardMotion().begin(volume, direction, initialTarget, step, 0, !unmuting);
    showIndicator();
}

void VolumeCoordinator::changeKeyboardMotion(double direction, KeyModifierFlags modifiers)
{
    if (!keyboardIsHeld_ || !keyboardMotion_)
        return;
    const double step = VolumeKeyboardPolicy::step(modifiers);
    const auto state = currentState();
    // The returned volume is not needed here, as the running motion goes on from its own value.
    if (state && state->isMuted && direction > 0) {
        unmuteForUpwardChange();
        keyboardMutedPresentation_ = false;
    }
    // The target is counted from the value on display. Commits come at their own frequency, so the
    // playback's volume may be behind it.
    const double target = VolumeKeyboardPolicy::nextGridValue(keyboardMotion_->presentationValue(), direction, step);
    keyboardMotion_->updateStep(step, 0);
    keyboardMotion_->updateDirection(direction, target);
    showIndicator();
}

void VolumeCoordinator::endKeyboardAdjustment(std::uint16_t keyCode)
{
    // With Up held and then Down pressed, the active key is Down; releasing Up is ignored and the
    // motion goes on. With no active key the comparison fails too.
    if (activeKeyboardKeyCode_ != keyCode)
        return;
    endKeyboardMotion();
}

void VolumeCoordinator::endActiveKeyboardAdjustment()
{
    if (activeKeyboardKeyCode_)
        endKeyboardMotion();
}

void VolumeCoordinator::endKeyboardMotion()
{
    // The hold is over at once, while the motion object is kept because it still has to settle.
    // The next hold replaces it.
    activeKeyboardKeyCode_.reset();
    keyboardIsHeld_ = false;
    // It settles on the grid and commits; its settling schedules the hide.
    if (keyboardMotion_)
        keyboardMotion_->end();
}

void VolumeCoordinator::beginContinuousKeyboardAdjustment()
{
    if (keyboardMotion_)
        keyboardMotion_->beginContinuousModeImmediately();
}

void VolumeCoordinator::modifiersChanged(KeyModifierFlags modifiers)
{
    // After the release the step is left as it was, so changed modifiers do not disturb a motion
    // that is settling.
    if (keyboardIsHeld_ && keyboardMotion_)
        keyboardMotion_->updateStep(VolumeKeyboardPolicy::step(modifiers), 0);
}

// MARK: - Scroll gestures

void VolumeCoordinator::handleGesture(double change, bool ended)
{
    if (!isGestureEnabled_ || !hasMedia())
        return;
    // The first event makes the motion; later ones find it and get false back. Muted at 30, an
    // upward scroll brings the sound back at 30, and the next event is the first to move it.
    const bool unmuted = beginGestureIfNeeded(change);
    if (!gestureMotion_)
        return;
    // The event that unmuted moves nothing: it only brings the sound back.
    if (!unmuted)
        gestureMotion_->move(change);
    // The motion is updated and the end timer restarted even for the event that unmuted, so a
    // single such scroll also comes to an end.
    gestureMotion_->update();
    restartGestureEndTimer(ended);
}

bool VolumeCoordinator::beginGestureIfNeeded(double direction)
{
    // True is returned only by the event that lifted the mute, so a running motion always answers
    // false.
    if (gestureMotion_)
        return false;
    const auto state = currentState();
    if (!state)
        return false;
    // A downward scroll while muted starts a motion too, but leaves the mute on.
    const bool unmuting = direction > 0 && state->isMuted;
    double volume = withinVolumeScale(state->volume);
    if (unmuting) {
        volume = unmuteForUpwardChange();
        gestureMutedPresentation_ = false;
    }
    gestureMotion_ = std::make_unique<GestureContinuousMotion>(
        volumeRange, AppPolicy::Volume::Gesture::commitFrequency(), scheduler_.clock());
    gestureMotion_->onPresentation = [this](double presented) {
        updateIndicators(presented, std::nullopt);
        showIndicator();
    };
    gestureMotion_->onCommit = [this](double committed, double) { commit(committed); };
    gestureMotion_->begin(volume);
    return unmuting;
}

void VolumeCoordinator::restartGestureEndTimer(bool endsImmediately)
{
    // The timer it replaces is cancelled with it.
    const double delay = endsImmediately ? 0 : AppPolicy::Volume::Gesture::endDelay();
    // Each event pushes the end back by the full delay, so the motion lasts until the events pause
    // for that long. A finished scroll uses a delay of 0.
    gestureEndTimer_ = scheduler_.after(delay, [this] { finishGesture(); });
}

void VolumeCoordinator::finishGesture()
{
    gestureEndTimer_.cancel();
    // The motion is ended before it is destroyed, and it is gone before the listener is told, so a
    // scroll begun from there starts a new one.
    if (gestureMotion_) {
        gestureMotion_->end();
        gestureMotion_.reset();
    }
    gestureMutedPresentation_.reset();
    scheduleIndicatorHide();
    if (connections_.onGestureEnded)
        connections_.onGestureEnded();
}

void VolumeCoordinator::toggleGestureEnabled()
{
    // Switching off does not stop a motion under way: its timer still finishes it, while new
    // scroll events are ignored.
    isGestureEnabled_ = !isGestureEnabled_;
    persistence_.setVolumeGestureControlEnabled(isGestureEnabled_);
}

void VolumeCoordinator::updateMotions()
{
    // A key hold and a scroll can overlap, so each motion is updated independently.
    if (keyboardMotion_)
        keyboardMotion_->update();
    if (gestureMotion_)
        gestureMotion_->update();
}

// MARK: - Reset

void VolumeCoordinator::cancelAndHide()
{
    // Cancelling stands in for ending here. The held flags and key codes are cleared as well, so a
    // key release that arrives later finds no active key.
    if (keyboardMotion_)
        keyboardMotion_->cancel();
    keyboardIsHeld_ = false;
    activeKeyboardKeyCode_.reset();
    muteKeyIsHeld_ = false;
    keyboardMutedPresentation_.reset();
    // A timer left running would call finishGesture after the reset, schedule another hide and
    // report the end of a gesture that was cancelled.
    gestureEndTimer_.cancel();
    if (gestureMotion_) {
        gestureMotion_->cancel();
        gestureMotion_.reset();
    }
    gestureMutedPresentation_.reset();
    // Hiding comes last, once the motions that could still present a value have stopped.
    hideIndicatorPresentation();
}

} // namespace orvan
