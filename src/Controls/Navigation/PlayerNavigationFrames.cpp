// The navigation's frame keys and the precision label: a press steps one
// frame, a hold past its threshold plays slowly in the key's direction,
// and the label shows the stepped frame's number or a speed until it fades.
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <cmath>

namespace orvan {

namespace {

// Frame numbers start at 0, so the last of count frames is count - 1. With 100 frames, -1 becomes
// 0 and 100 becomes 99. The count must be at least 1, which usableFrameCount ensures.
std::int64_t clampedFrame(std::int64_t number, std::int64_t count)
{
    if (number < 0)
        return 0;
    return number > count - 1 ? count - 1 : number;
}

// A frame count the label can number: known and above 0.
std::optional<std::int64_t> usableFrameCount(const PlaybackState& state)
{
    // The url is checked along with the count because callers dereference state.url once they hold
    // a count.
    if (!state.url || !state.estimatedFrameCount || *state.estimatedFrameCount <= 0)
        return std::nullopt;
    return state.estimatedFrameCount;
}

} // namespace

double PlayerNavigationCoordinator::precisionDisplayTimeout()
{
    return intervalFromPolicy(AppPolicy::Controls::precisionDisplayTimeout());
}

double PlayerNavigationCoordinator::continuousFrameRate(KeyboardNavigationDirection direction) const
{
    // The sign of the rate carries the direction, so one tracking rate serves both frame keys.
    const double speed = AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed();
    return direction == KeyboardNavigationDirection::forward ? speed : -speed;
}

// MARK: - Frame keys

void PlayerNavigationCoordinator::beginKeyboardFrameNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode)
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    // Written as a negation so that a duration that is not a number is refused as well as zero. A
    // held time key also keeps the frame keys out.
    if (!state.hasVideo() || !(state.duration > 0) || mediaIsTransitioning() || activeTimeNavigationKeyCode_)
        return;
    beginInteraction();
    player_.revealPrivacyShutter();
    // Read before the key code is overwritten: it tells a first press from a second frame key
    // pressed while another is down.
    const bool wasHeld = activeFrameNavigationKeyCode_.has_value();
    activeFrameNavigationKeyCode_ = keyCode;
    activeFrameNavigationDirection_ = direction;
    if (!wasHeld) {
        // Threshold and start time belong to the first press. A second key takes over code and
        // direction but does not restart the wait: with a threshold of 0.5, keys pressed at 0 and
        // 0.3 start slow playback just after 0.5, in the second key's direction.
        activeFrameNavigationHoldThreshold_ = PlayerKeyBindings::holdThreshold(keyCode);
        frameHoldBeganAt_ = clock_();
        frameHoldUsesTracking_ = false;
        player_.presentation().beginKeyboardSeekIndicatorHold();
        // The key code is already set here, so presentSteppedFrame does not show the indicator
        // with a timeout. The step does arm the label's timer, so the cancel has to come after it.
        stepFrame(direction);
        // The number stays while the key is down.
        precisionDisplayTimer_.cancel();
    } else if (frameHoldUsesTracking_) {
        // The other frame key turns the slow playback round, without a step.
        setTrackingRate(continuousFrameRate(direction));
        updateContinuousFramePresentation();
    }
}

// The key has been held all along under a newer one: its threshold has passed.
void PlayerNavigationCoordinator::reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode)
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    if (!state.hasVideo() || !(state.duration > 0) || mediaIsTransitioning())
        return;
    beginInteraction();
    const bool wasHeld = activeFrameNavigationKeyCode_.has_value();
    activeFrameNavigationKeyCode_ = keyCode;
    activeFrameNavigationDirection_ = direction;
    activeFrameNavigationHoldThreshold_ = PlayerKeyBindings::holdThreshold(keyCode);
    // Backdates the start by one threshold: at clock 10.0 with a threshold of 0.4 the hold began
    // at 9.6, so slow playback is due as soon as the clock moves on. No frame is stepped, unlike
    // on a fresh press.
    const double heldSince = clock_() - activeFrameNavigationHoldThreshold_.value_or(0);
    if (!wasHeld) {
        frameHoldBeganAt_ = heldSince;
        frameHoldUsesTracking_ = false;
        player_.presentation().beginKeyboardSeekIndicatorHold();
    } else if (frameHoldUsesTracking_) {
        // Slow playback is already running, so only its direction changes and the start time no
        // longer matters.
        setTrackingRate(continuousFrameRate(direction));
        updateContinuousFramePresentation();
        return;
    } else {
        frameHoldBeganAt_ = heldSince;
    }
    // Tests the backdated hold right away; if the clock has not advanced yet, a later update
    // starts the playback.
    updateKeyboardFrameHold();
}

// Has no timer of its own, so it must be called repeatedly during a hold. It first waits for the
// threshold, then, once slow playback runs, only refreshes the label.
void PlayerNavigationCoordinator::updateKeyboardFrameHold()
{
    if (frameHoldUsesTracking_) {
        updateContinuousFramePresentation();
        return;
    }
    const auto current = playback();
    // Scrubbing holds back the start but leaves the start time alone, so slow playback can begin
    // on the first update after the scrub ends.
    if (!current || current->isScrubbing() || !frameHoldBeganAt_ || !activeFrameNavigationKeyCode_
        || !activeFrameNavigationDirection_ || !activeFrameNavigationHoldThreshold_)
        return;
    if (*activeFrameNavigationHoldThreshold_ < clock_() - *frameHoldBeganAt_) {
        frameHoldUsesTracking_ = true;
        setTrackingRate(continuousFrameRate(*activeFrameNavigationDirection_));
        updateContinuousFramePresentation();
    }
}

// Without a key code this ends whatever hold is active. With one, only the key that currently owns
// the hold ends it, so releasing an older key does nothing.
void PlayerNavigationCoordinator::endKeyboardFrameHold(std::optional<std::uint16_t> keyCode)
{
    if (!activeFrameNavigationKeyCode_ || (keyCode && *keyCode != *activeFrameNavigationKeyCode_))
        return;
    const bool played = frameHoldUsesTracking_;
    if (played)
        updateContinuousFramePresentation();
    activeFrameNavigationKeyCode_.reset();
    activeFrameNavigationDirection_.reset();
    activeFrameNavigationHoldThreshold_.reset();
    frameHoldBeganAt_.reset();
    // A slow playback stops where it is, paused.
    if (played) {
        // If the playback has gone there is no position to finish at, but the strip's tracking
        // display is cleared all the same.
        if (const auto current = playback())
            finishTracking(current->navigationPosition(), false);
        strip().clearTracking();
    }
    frameHoldUsesTracking_ = false;
    // The label's timer was cancelled during the hold, so it must be armed again here or the
    // number would stay.
    if (strip().isFrameNumberDisplayed())
        schedulePrecisionExpiration();
    player_.presentation().endKeyboardSeekIndicatorHold();
    // The indicator gets the same timeout as the label, so both run out together.
    if (strip().isFrameNumberDisplayed())
        player_.presentation().showKeyboardSeekIndicator(precisionDisplayTimeout());
}

// MARK: - One frame step

PlaybackTracePrecisionSource PlayerNavigationCoordinator::frameNavigationTraceSource() const
{
    const auto current = playback();
    // A direction is passed only during slow playback; a single step reports none.
    return PlaybackTracePrecisionSources::capture(userFacingState(), current && current->isScrubbing(),
        activeTimeNavigationKeyCode_.has_value(),
        frameHoldUsesTracking_ ? activeFrameNavigationDirection_ : std::nullopt);
}

void PlayerNavigationCoordinator::stepFrame(KeyboardNavigationDirection direction)
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    if (!state.hasVideo())
        return;
    beginInteraction();
    const bool expectingPlayback = !isPaused() || readTrackingRate().has_value();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input,
        direction == KeyboardNavigationDirection::forward ? "frame.nextActivated" : "frame.previousActivated", [&] {
            PlaybackTraceEvent event;
            event.position = state.position;
            event.payload = { { "expectedPlaying", expectingPlayback } };
            return event;
        });
    player_.revealPrivacyShutter();
    // A step while moving stops first: the number is the current estimate.
    if (expectingPlayback)
        showCurrentFrameNumber();
    else
        showFrameNumber(direction);
    // The label is updated before the engine moves. From an estimate of 41, a forward step shows
    // 42; had the engine stepped first, the estimate could already include the step and it would
    // count twice.
    current->stepFrame(direction, frameNavigationTraceSource());
}

// MARK: - Frame numbers

void PlayerNavigationCoordinator::presentSteppedFrame(const std::filesystem::path& url, std::int64_t number,
    std::int64_t count)
{
    // Stored before the follow check below, which may drop it again when another interaction is
    // moving the picture.
    displayedFrameCursor_ = DisplayedFrameCursor { url, number, count };
    strip().showFrame(number);
    followActivePositionInteractionIfNeeded();
    schedulePrecisionExpiration();
    // While a frame key is down the indicator is under a hold, so it gets a timeout only for steps
    // made without one.
    if (!activeFrameNavigationKeyCode_)
        player_.presentation().showKeyboardSeekIndicator(precisionDisplayTimeout());
}

// The caller must have checked that a playback exists. When frame estimates are switched off, both
// the label and the cursor stay as they are.
void PlayerNavigationCoordinator::showFrameNumber(KeyboardNavigationDirection stepping)
{
    if (!AppPolicy::Experimental::estimateFrameNumber())
        return;
    const PlaybackState state = playback()->state();
    const auto count = usableFrameCount(state);
    if (!count) {
        strip().setPrecisionContent(ControlsView::PrecisionContent::none());
        displayedFrameCursor_.reset();
        return;
    }
    // Steps in a row count on from the last number shown, before the engine
    // has presented them.
    const bool cursorFits
        = displayedFrameCursor_ && displayedFrameCursor_->url == *state.url && displayedFrameCursor_->count == *count;
    // Three quick forward steps from 10 show 11, 12 and 13 even if the estimate still says 10.
    // Another media or a changed count makes the cursor unfit, and the estimate is used.
    const std::int64_t base = cursorFits ? displayedFrameCursor_->number : state.estimatedFrameNumber.value_or(0);
    const std::int64_t number = base + (stepping == KeyboardNavigationDirection::forward ? 1 : -1);
    // The clamped number is what gets stored, so stepping forward on the last frame does not build
    // up extra steps to undo on the way back.
    presentSteppedFrame(*state.url, clampedFrame(number, *count), *count);
}

void PlayerNavigationCoordinator::showCurrentFrameNumber()
{
    if (!AppPolicy::Experimental::estimateFrameNumber())
        return;
    const PlaybackState state = playback()->state();
    // Without a usable count the label is left alone, whereas showFrameNumber empties it. The
    // number shown here can become the base of the next step.
    if (const auto count = usableFrameCount(state))
        presentSteppedFrame(*state.url, clampedFrame(state.estimatedFrameNumber.value_or(0), *count), *count);
}

void PlayerNavigationCoordinator::updateContinuousFramePresentation()
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    const auto count = usableFrameCount(state);
    if (!count || !(state.duration > 0))
        return;
    double position = current->navigationPosition();
    // The negated test turns a position that is not a number into 0 as well as a negative one.
    if (!(position > 0))
        position = 0;
    if (position > state.duration)
        position = state.duration;
    // The playhead's share of the duration, scaled to the count: 2.5 seconds of 10 with 240 frames
    // gives frame 60.
    const double frame = std::floor(position / state.duration * static_cast<double>(*count));
    // At the very end the share is 1 and the result equals the count, so it is capped to the last
    // frame. The comparison is made before the cast, so only values below the last frame are
    // converted.
    const std::int64_t number
        = frame >= static_cast<double>(*count - 1) ? *count - 1 : clampedFrame(static_cast<std::int64_t>(frame), *count);
    // The cursor doubles as a record of what is shown, so the strip is touched only when the
    // number changes.
    if (!displayedFrameCursor_ || displayedFrameCursor_->number != number) {
        displayedFrameCursor_ = DisplayedFrameCursor { *state.url, number, *count };
        strip().showFrame(number);
    }
}

// While a position interaction moves the picture, the label follows the
// live estimate instead of a stepped number.
void PlayerNavigationCoordinator::followActivePositionInteractionIfNeeded()
{
    const auto current = playback();
    if ((current && current->isScrubbing()) || activeTimeNavigationKeyCode_
        || player_.presentation().isKeyboardSeekIndicatorHeld()) {
        // A stepped number is stale once something else moves the picture; without the cursor, the
        // next step counts from the engine's estimate.
        displayedFrameCursor_.reset();
        strip().followPlaybackFrame(std::nullopt);
    }
}

void PlayerNavigationCoordinator::framePositionWillChange()
{
    if (!strip().isFrameNumberDisplayed())
        return;
    displayedFrameCursor_.reset();
    strip().followPlaybackFrame(std::nullopt);
    // During a frame key hold the timer stays off, and endKeyboardFrameHold arms it on release.
    if (!activeFrameNavigationKeyCode_)
        schedulePrecisionExpiration();
}

// MARK: - The label's lifetime

void PlayerNavigationCoordinator::schedulePrecisionExpiration()
{
    // Each call restarts the full timeout, so the label fades only after the last change. The
    // cursor goes with it, and a later step starts from the estimate again.
    precisionDisplayTimer_.cancel();
    precisionDisplayTimer_ = player_.scheduler().after(precisionDisplayTimeout(), [this] {
        strip().expirePrecision();
        displayedFrameCursor_.reset();
    });
}

void PlayerNavigationCoordinator::presentedFrameChanged()
{
    if (!strip().isFrameNumberDisplayed())
        return;
    // New frames during a hold must not let the label fade, including a timer armed by a step.
    if (activeFrameNavigationKeyCode_) {
        precisionDisplayTimer_.cancel();
        return;
    }
    const auto current = playback();
    // Frames moved by another interaction extend the label and the indicator. Otherwise the
    // running timer is left alone, so a single step's own frame does not prolong its number.
    if (activeTimeNavigationKeyCode_ || player_.presentation().isKeyboardSeekIndicatorHeld()
        || (current && current->isScrubbing())) {
        schedulePrecisionExpiration();
        player_.presentation().showKeyboardSeekIndicator(precisionDisplayTimeout());
    }
}

void PlayerNavigationCoordinator::showPlaybackSpeed(double speed)
{
    precisionDisplayTimer_.cancel();
    // The speed replaces the frame number, so the next step must not count on from a number no
    // longer shown.
    displayedFrameCursor_.reset();
    strip().showSpeed(speed);
    player_.presentation().showKeyboardSeekIndicator(precisionDisplayTimeout());
    schedulePrecisionExpiration();
}

} // namespace orvan
