// The navigation's seeking: the arrows (a tap jumps with a keyframe
// tolerance, a hold previews exactly and lands where released), the digits,
// the one-shot and menu seeks, and the deferred presentation that holds the
// marker at a jump's origin until the engine says where the jump landed.
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <cmath>

namespace orvan {

// The tracking session reaches the playback only through these closures. They capture this, so the
// coordinator must stay at one address. Without a playback the session reads position 0.
PlayerNavigationCoordinator::PlayerNavigationCoordinator(PlayerWindowController& player, std::function<double()> clock)
    : player_(player)
    , clock_(std::move(clock))
    , keyBindingRouter_(player.scheduler())
    , keyboardTimeNavigation_(player.scheduler())
    , trackingSession_([this] { return readTrackingRate(); },
          [this] { return playback() ? playback()->navigationPosition() : 0.0; },
          [this](double rate) { setTrackingRate(rate); },
          [this](double position, bool resumePlayback) { finishTracking(position, resumePlayback); },
          [this](double position, const KeyboardTrackingSnap& snap) { trackingSnapped(position, snap); },
          [this] { finishTrackingPresentation(); })
    , playbackInteractionID_(Uuid::random())
{
    // Done in the body, once keyboardTimeNavigation_ exists to receive the callbacks.
    installTimeNavigationCallbacks();
}

// The window owns the coordinator: its back reference outlives it.
std::shared_ptr<PlayerNavigationCoordinating> PlayerNavigationCoordinator::make(PlayerWindowController& player)
{
    // The clock and the timers share one scheduler, so times read from one compare with delays set
    // on the other. The clock holds it by reference: it must outlive the coordinator.
    Scheduler& scheduler = player.scheduler();
    return std::make_shared<PlayerNavigationCoordinator>(player, [&scheduler] { return scheduler.now(); });
}

// MARK: - The window's parts

double PlayerNavigationCoordinator::intervalFromPolicy(double seconds)
{
    // A negative, infinite or NaN setting becomes 0, so a bad policy value cannot reach a timer:
    // 0.25 stays 0.25, while -1 gives 0.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// May be null. Callers take it into a local, which also keeps the playback alive through the rest
// of their work.
std::shared_ptr<PlaybackControlling> PlayerNavigationCoordinator::playback() const { return player_.playback(); }

bool PlayerNavigationCoordinator::isExportingFrame() const { return player_.isExportingFrame(); }

ControlsView& PlayerNavigationCoordinator::strip() const { return player_.controlsView(); }

bool PlayerNavigationCoordinator::mediaIsTransitioning() const { return player_.mediaReplacement().isTransitioning(); }

UserFacingPlaybackState PlayerNavigationCoordinator::userFacingState() const
{
    const auto current = playback();
    // Without a playback the answer is paused, so callers need no null test of their own.
    return current ? current->userFacingPlaybackState() : UserFacingPlaybackState::paused;
}

void PlayerNavigationCoordinator::beginInteraction()
{
    // Whatever was remembered under the earlier id no longer matches and is stale from here on; a
    // click still waiting to act is cancelled with it.
    playbackInteractionID_ = Uuid::random();
    player_.videoClicks().cancel();
}

void PlayerNavigationCoordinator::beginPositionInteraction()
{
    // The step before a change of position. framePositionWillChange() is called while the old
    // position still stands, so callers move only afterwards.
    beginInteraction();
    framePositionWillChange();
    player_.revealPrivacyShutter();
}

void PlayerNavigationCoordinator::prepareForPlaybackOperation() { beginPositionInteraction(); }

// Only the id and the pending click: no position changes here, so the frame position and the
// shutter are left alone.
void PlayerNavigationCoordinator::invalidateDelayedPlaybackRestoration() { beginInteraction(); }

// MARK: - Seek step

double PlayerNavigationCoordinator::seekStep(bool isLong) const
{
    using namespace AppPolicy::Playback;
    // Worked out anew on each call, so the step follows the media now loaded. Without a playback
    // the duration counts as 0.
    const auto current = playback();
    const double duration = current ? current->state().duration : 0;
    return RelativeSeekStep::duration(isLong ? longSeek() : standardSeek(), duration,
        isLong ? maximumLongSeekFraction() : maximumStandardSeekFraction(), minimumSeek());
}

std::string PlayerNavigationCoordinator::seekMenuTitle(std::string_view direction, bool isLong) const
{
    using namespace AppPolicy::Playback;
    const auto current = playback();
    const bool loaded = current && current->state().url.has_value();
    // With no file open the title shows the policy's own step, as there is no duration to fit it
    // to. The step is rounded down: 7.8 reads as 7. The range is tested below because a double too
    // large for long long must not be cast.
    const double step = std::floor(loaded ? seekStep(isLong) : (isLong ? longSeek() : standardSeek()));
    // Whole seconds as a menu can show them.
    const long long seconds = std::isfinite(step) && step >= 0 && step < 1e15 ? static_cast<long long>(step) : 0;
    return std::string(direction) + " " + std::to_string(seconds) + "s";
}

// MARK: - Arrow keys

void PlayerNavigationCoordinator::installTimeNavigationCallbacks()
{
    // These callbacks capture this and sit in a member of the same object, so they cannot outlive
    // it. Each looks the playback up when called, as it may have changed or gone since.
    KeyboardTimeNavigation& navigation = keyboardTimeNavigation_;
    // While a deferral waits, the strip stays at the jump's origin and the motion's positions are
    // dropped. Hence a deferral must be dropped before the motion can show again.
    navigation.onPresentation = [this](double position) {
        if (!deferredPositionPresentation_)
            strip().presentRequestedPosition(position);
    };
    navigation.onPreviewBegan = [this](KeyboardNavigationDirection direction, bool allowsAudio) {
        if (const auto current = playback())
            current->beginKeyboardNavigation(direction, allowsAudio);
    };
    navigation.onPreviewDirectionChanged = [this](KeyboardNavigationDirection direction) {
        if (const auto current = playback())
            current->changeKeyboardNavigationDirection(direction);
    };
    // The press has already begun a deferral for its first target. Beginning it again for the same
    // target would restart the timer and take a new origin, so a pending one is left alone.
    navigation.onPreviewTarget = [this](double target, KeyboardNavigationDirection direction, bool isContinuous) {
        // A hold follows the moving target from now on; a single jump waits
        // for where it lands.
        if (isContinuous)
            releaseDeferredKeyboardPresentation(target);
        else if (!isKeyboardDeferralPendingFor(target))
            beginDeferredPositionPresentation({ DeferredPositionPresentation::Kind::keyboard,
                strip().keyboardSeekBasePosition(), target });
        // Must follow the deferral's set-up above: keyboardSeekPolicy() asks whether one is
        // pending for this target and measures the jump accordingly.
        if (const auto current = playback())
            current->previewKeyboardNavigation(target, direction, keyboardSeekPolicy(target, isContinuous));
    };
    navigation.onPreviewEnded = [this](double target, bool resumePlayback, KeyboardNavigationRelease release) {
        if (const auto current = playback())
            current->endKeyboardNavigation(target, resumePlayback, release);
    };
    // The end of the keeping that the press or the deferral asked for. Until then
    // isPositionPresentationSettled() stays false.
    navigation.onSettled = [this] { strip().setKeepsRequestedPositionPresentation(false); };
}

bool PlayerNavigationCoordinator::isKeyboardDeferralPendingFor(double target) const
{
    // The targets are compared exactly, without a tolerance: one differing by a rounding counts as
    // another jump.
    return deferredPositionPresentation_
        && deferredPositionPresentation_->kind == DeferredPositionPresentation::Kind::keyboard
        && deferredPositionPresentation_->idealTarget == target;
}

ApproximateSeekPolicy PlayerNavigationCoordinator::keyboardSeekPolicy(double target, bool isContinuous) const
{
    // A hold wants the exact position, so tolerance and decision interval are both 0 and the
    // targets are taken in order.
    if (isContinuous)
        return ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered());
    using namespace AppPolicy::Playback::ApproximateSeek;
    // Set by the last arrow press or Shift change, which therefore has to come before the target
    // is submitted.
    const bool isLong = keyboardSeekIsLong_;
    double distance = seekStep(isLong);
    std::optional<double> progressOrigin;
    // The jump under way counts from where the playback is now.
    if (isKeyboardDeferralPendingFor(target)) {
        // A jump cut short by the media's end is measured as it is. At 97 of 100 seconds with a
        // step of 5 the target is 100 and the distance 3, so the fraction of the tolerance is
        // taken of 3. The playback is not tested here: the caller has done so.
        const double origin = playback()->navigationPosition();
        distance = std::abs(target - origin);
        progressOrigin = origin;
    }
    // The largest keyframe error comes from a fixed limit and a fraction of the distance, each
    // with its own value for the long step.
    const double tolerance = KeyboardSeekTolerance::maximumKeyframeError(isLong ? longTolerance() : standardTolerance(),
        isLong ? longJumpToleranceFraction() : standardJumpToleranceFraction(), distance);
    return ApproximateSeekPolicy(tolerance, intervalFromPolicy(decisionInterval()), false, progressOrigin,
        ApproximateSeekPolicy::Acquisition::keyboardPress());
}

// The arrow becomes the active key, Shift choosing its step.
double PlayerNavigationCoordinator::activateArrowKey(std::uint16_t keyCode, KeyModifierFlags modifiers)
{
    keyboardSeekIsLong_ = contains(modifiers, KeyModifierFlags::shift);
    // The newest arrow replaces the one before. The older key's release then no longer matches in
    // endKeyboardTimeNavigation() and ends nothing.
    activeTimeNavigationKeyCode_ = keyCode;
    return seekStep(keyboardSeekIsLong_);
}

// The strip keeps what the keyboard shows, and the indicator stays up.
void PlayerNavigationCoordinator::takeKeyboardSeekPresentation()
{
    // The earlier request is cleared first, so that what is kept afterwards is the keyboard's own.
    strip().clearRequestedPositionPresentation(true);
    strip().setKeepsRequestedPositionPresentation(true);
    // Every hold begun here is given back by endKeyboardTimeNavigation() or, when all is
    // cancelled, by cancelKeyboardNavigation().
    player_.presentation().beginKeyboardSeekIndicatorHold();
}

// Arrow navigation needs media of a duration, no media transition and no
// frame key held.
bool PlayerNavigationCoordinator::canBeginTimeNavigation() const
{
    const auto current = playback();
    // Callers use the playback without a further test once this has answered true. A NaN duration
    // fails the comparison and is refused.
    return current && current->state().duration > 0 && !mediaIsTransitioning() && !activeFrameNavigationKeyCode_;
}

// Call only after canBeginTimeNavigation(), as the playback is used untested. A press has two
// starting points: from is where the playback stands, base where the strip shows the marker. The
// preview may sound only if playback was not paused at the press.
KeyboardTimeNavigation::Press PlayerNavigationCoordinator::timeNavigationPress(double from, double base,
    KeyboardNavigationDirection direction, double step, double holdThreshold, bool submitsInitialTarget) const
{
    return {
        .from = from,
        .presentationOrigin = base,
        .duration = playback()->state().duration,
        .direction = direction,
        .step = step,
        .holdThreshold = holdThreshold,
        .continuousStepsPerSecond = AppPolicy::Playback::KeyboardNavigation::continuousStepsPerSecond(),
        .submitsInitialTarget = submitsInitialTarget,
        .previewAllowsAudio = !isPaused(),
    };
}

void PlayerNavigationCoordinator::beginKeyboardTimeNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode, KeyModifierFlags modifiers, double holdThreshold)
{
    const auto current = playback();
    if (!canBeginTimeNavigation())
        return;
    const PlaybackState state = current->state();
    // Read before activateArrowKey(), which sets the key code and would make every press look like
    // a second arrow.
    const bool wasActive = activeTimeNavigationKeyCode_.has_value();
    beginInteraction();
    // One history entry for the whole key sequence.
    if (!wasActive)
        player_.history().beginSeek();
    framePositionWillChange();
    player_.revealPrivacyShutter();
    const double step = activateArrowKey(keyCode, modifiers);
    // The history entry, indicator hold and strip's keeping were set up by the first arrow and go
    // on; beginning them again would split one key sequence in two.
    if (wasActive) {
        // Both arrows held: the motion turns around.
        keyboardTimeNavigation_.changeDirection(direction, step);
        return;
    }
    // The target is counted from the playback's position, while the marker waits at the strip's.
    // The base is read before takeKeyboardSeekPresentation() clears the request it may rest on.
    const double origin = current->navigationPosition();
    const double base = strip().keyboardSeekBasePosition();
    takeKeyboardSeekPresentation();
    const double offset = direction == KeyboardNavigationDirection::forward ? step : -step;
    // Kept within the media: from 3 a step of 5 back gives -2 and so 0; from 98 of 100 a step
    // forward gives 103 and so 100.
    double idealTarget = origin + offset > 0 ? origin + offset : 0;
    if (idealTarget > state.duration)
        idealTarget = state.duration;
    // Begun before the motion, so that the first target it submits finds this deferral pending and
    // keeps its origin and timer.
    beginDeferredPositionPresentation({ DeferredPositionPresentation::Kind::keyboard, base, idealTarget });
    keyboardTimeNavigation_.begin(timeNavigationPress(origin, base, direction, step, holdThreshold, true));
}

// The key has been held all along under a newer one: it moves on
// continuously at once, without a jump of its own.
void PlayerNavigationCoordinator::reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode, KeyModifierFlags modifiers)
{
    const auto current = playback();
    if (!canBeginTimeNavigation())
        return;
    beginInteraction();
    // As in the press, read before activateArrowKey() sets the key.
    const bool wasActive = activeTimeNavigationKeyCode_.has_value();
    const double step = activateArrowKey(keyCode, modifiers);
    if (wasActive) {
        keyboardTimeNavigation_.changeDirection(direction, step);
    } else {
        // No arrow was active, so the earlier sequence has been closed and this one needs a
        // history entry of its own.
        player_.history().beginSeek();
        framePositionWillChange();
        player_.revealPrivacyShutter();
        const double base = strip().keyboardSeekBasePosition();
        takeKeyboardSeekPresentation();
        // The last argument is false: no first target is submitted, so no deferral is begun for
        // one. The hold threshold never has to run out, as the continuous mode starts just below.
        keyboardTimeNavigation_.begin(timeNavigationPress(current->navigationPosition(), base, direction, step,
            AppPolicy::Playback::KeyboardNavigation::holdThreshold(), false));
    }
    // Needs a running motion, so it comes after both branches: the one turned around and the one
    // newly begun.
    keyboardTimeNavigation_.beginContinuousModeImmediately();
}

void PlayerNavigationCoordinator::endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode)
{
    // With Left, 123, held and Right, 124, pressed after it, 124 is active and the release of 123
    // does nothing. No key code ends either.
    if (!activeTimeNavigationKeyCode_ || (keyCode && *keyCode != *activeTimeNavigationKeyCode_))
        return;
    // Cleared before end() runs its callbacks, so logicalKeyboardPosition() already answers none
    // during them.
    activeTimeNavigationKeyCode_.reset();
    const auto final = keyboardTimeNavigation_.end(!isPaused());
    // The entry opened by beginSeek() is closed either way: with the final position, or dropped
    // when the motion gives none.
    if (final)
        player_.history().finishSeek(*final);
    else
        player_.history().clearSeekTransaction();
    player_.presentation().endKeyboardSeekIndicatorHold();
}

void PlayerNavigationCoordinator::handleTimeNavigationModifierChange(KeyModifierFlags modifiers)
{
    // Shift alone changes nothing. The next arrow press reads the modifiers for itself.
    if (!activeTimeNavigationKeyCode_)
        return;
    keyboardSeekIsLong_ = contains(modifiers, KeyModifierFlags::shift);
    // The motion goes on with the new step from where it is; neither the key nor the history entry
    // changes.
    keyboardTimeNavigation_.updateStep(seekStep(keyboardSeekIsLong_));
}

std::optional<double> PlayerNavigationCoordinator::logicalKeyboardPosition() const
{
    // The key is asked for as well as the motion, because the same object also runs the glides
    // after jumps, which no arrow holds.
    if (!activeTimeNavigationKeyCode_ || !keyboardTimeNavigation_.isActive())
        return std::nullopt;
    return keyboardTimeNavigation_.requestedTarget();
}

// MARK: - Deferred position presentation

void PlayerNavigationCoordinator::beginDeferredPositionPresentation(const DeferredPositionPresentation& presentation)
{
    // The timer of a replaced deferral must not fire into the new one and resolve it early.
    deferredPositionPresentationTimer_.cancel();
    deferredPositionPresentation_ = presentation;
    // The marker is put back at the origin and kept there; the target is not shown until the
    // landing is known or the timer runs out.
    strip().setKeepsRequestedPositionPresentation(true);
    strip().presentRequestedPosition(presentation.origin);
    // Without word from the engine the jump is shown at its ideal target.
    deferredPositionPresentationTimer_ = player_.scheduler().after(
        intervalFromPolicy(AppPolicy::Playback::ApproximateSeek::decisionInterval()), [this] {
            if (deferredPositionPresentation_)
                resolveDeferredPositionPresentation(deferredPositionPresentation_->idealTarget);
        });
}

void PlayerNavigationCoordinator::resolveDeferredPositionPresentation(double position)
{
    // The timer, a resolved seek and a settled scrub can all arrive for one jump. The first takes
    // the deferral, and the later ones find none here.
    if (!deferredPositionPresentation_)
        return;
    // Copied, since dropping empties the optional. The drop comes before the motion is updated:
    // onPresentation shows nothing while a deferral is set.
    const DeferredPositionPresentation presentation = *deferredPositionPresentation_;
    dropDeferredPositionPresentation();
    // With the arrow still down the motion takes the landing as its own position and shows it at
    // once, without a glide that the hold would overtake.
    if (presentation.kind == DeferredPositionPresentation::Kind::keyboard && keyboardTimeNavigation_.isHeld()) {
        keyboardTimeNavigation_.resolveInitialTarget(position);
        keyboardTimeNavigation_.update();
        return;
    }
    // The marker glides from where the jump started to where the frame is.
    strip().setKeepsRequestedPositionPresentation(true);
    const auto current = playback();
    // The duration is 0 when the playback has gone in the meantime.
    keyboardTimeNavigation_.animateJump(presentation.origin, position, current ? current->state().duration : 0);
}

void PlayerNavigationCoordinator::releaseDeferredKeyboardPresentation(double position)
{
    // Only an arrow's deferral gives way to the moving target. A one-shot jump keeps waiting for
    // its own landing.
    if (!deferredPositionPresentation_
        || deferredPositionPresentation_->kind != DeferredPositionPresentation::Kind::keyboard)
        return;
    dropDeferredPositionPresentation();
    strip().presentRequestedPosition(position);
}

void PlayerNavigationCoordinator::dropDeferredPositionPresentation()
{
    // Deferral and timer go together, as a timer left running could resolve a later jump. The
    // strip's keeping is untouched: callers decide on it.
    deferredPositionPresentation_.reset();
    deferredPositionPresentationTimer_.cancel();
}

void PlayerNavigationCoordinator::approximateSeekResolved(const ApproximateSeekResolution& resolution)
{
    // The landing belongs to the waiting jump only if it asked for exactly that target. Word of an
    // older jump passes on to the strip and does not end the wait.
    if (deferredPositionPresentation_ && deferredPositionPresentation_->idealTarget == resolution.requestedPosition) {
        resolveDeferredPositionPresentation(resolution.resolvedPosition);
        return;
    }
    // A shown request that the strip does not keep follows the landing.
    strip().resolveDirectScrubPosition(resolution);
}

void PlayerNavigationCoordinator::committedScrubSettled(const CommittedScrubResult& result)
{
    // No target is compared here: a settled scrub is the final word and resolves a deferral of
    // either kind.
    resolveDeferredPositionPresentation(result.position);
    strip().positionOperationSettled(result.position);
    // The landing is remembered under its digit, so that pressing the digit again can recognise
    // the position already reached.
    if (const auto digit = result.purpose.digit())
        percentageSeekMap_.recordResolvedPosition(result.position, *digit);
    // A gesture has no glide whose onSettled would release the strip, so its keeping ends here.
    if (result.purpose.kind() == CommittedScrubPurpose::Kind::gesture)
        strip().setKeepsRequestedPositionPresentation(false);
    // Last, when the marker, the strip and the digit's landing are already up to date for whatever
    // this sets off.
    ScrubbingOperations::committedScrubbingSettled(*this, result);
}

// MARK: - Digits and one-shot seeks

void PlayerNavigationCoordinator::performKeyboardPercentageSeek(int digit)
{
    const auto current = playback();
    if (!current)
        return;
    const double duration = current->state().duration;
    if (!(duration > 0) || mediaIsTransitioning())
        return;
    // What an arrow or an earlier digit left waiting or moving is stopped first; its callbacks
    // would otherwise move the marker during this jump.
    dropDeferredPositionPresentation();
    keyboardTimeNavigation_.cancel();
    const double base = strip().keyboardSeekBasePosition();
    const PercentageSeekMap::Position destination = percentageSeekMap_.destination(digit, duration);
    // May refuse. Nothing has been deferred or submitted by then, so there is nothing to undo.
    if (!ScrubbingOperations::startScrubbing(*this, ScrubbingPresentation::positionFeedback))
        return;
    // Both sides are in the map's own units, not raw seconds, so the state's position is converted
    // before it is compared.
    if (destination == PercentageSeekMap::Position::fromSeconds(current->state().position)) {
        // Pressed again where it landed: the marker only glides there.
        strip().setKeepsRequestedPositionPresentation(true);
        keyboardTimeNavigation_.animateJump(base, destination.seconds(), duration);
    } else {
        using namespace AppPolicy::Playback::ApproximateSeek;
        // The one-shot kind keeps a held arrow from taking this landing as its own. It is set
        // before the scrub is updated, so that an early answer already finds it.
        beginDeferredPositionPresentation(
            { DeferredPositionPresentation::Kind::oneShot, base, destination.seconds() });
        // The tolerance grows with the media: were the fraction 0.01, 200 seconds would allow 2.
        ScrubbingOperations::updateScrubbing(*this, destination.seconds(), false, std::nullopt,
            ApproximateSeekPolicy(duration * percentageToleranceFraction(), intervalFromPolicy(decisionInterval()), false,
                std::nullopt, ApproximateSeekPolicy::Acquisition::standard()));
    }
    // Ends the scrub started above on both paths, the glide included. The purpose carries the
    // digit back to committedScrubSettled().
    ScrubbingOperations::endCommittedScrubbing(*this, destination.seconds(), CommittedScrubPurpose::percentage(digit),
        ScrubbingPresentation::positionFeedback);
}

void PlayerNavigationCoordinator::seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID)
{
    const auto current = playback();
    if (!current || !(current->state().duration > 0))
        return;
    // The disposition is a member because the scrub is handed this object and no history argument.
    // The old value is put back afterwards, so a seek without history does not silence the seeks
    // after it.
    const PositionHistoryDisposition previous = positionHistoryDisposition_;
    positionHistoryDisposition_ = recordsHistory ? PositionHistoryDisposition::record : PositionHistoryDisposition::suppress;
    ScrubbingOperations::scrubToPosition(*this, to, videoTrackID);
    positionHistoryDisposition_ = previous;
}

void PlayerNavigationCoordinator::seekRelative(double offset)
{
    // As an absolute seek: nothing to move within without a known duration.
    const auto current = playback();
    if (!current || !(current->state().duration > 0))
        return;
    // Counted from the state's position, where the arrows count from navigationPosition(). The
    // history disposition is left as it stands.
    ScrubbingOperations::scrubToPosition(*this, current->state().position + offset, std::nullopt);
}

// MARK: - Cancelling and new media

void PlayerNavigationCoordinator::cancelKeyboardNavigation()
{
    beginInteraction();
    dropDeferredPositionPresentation();
    cancelTracking();
    // Remembered for the step below: a frame hold that played through the tracking has a rate to
    // finish, a single frame step has not.
    const bool frameHoldPlayed = frameHoldUsesTracking_;
    activeTimeNavigationKeyCode_.reset();
    activeFrameNavigationKeyCode_.reset();
    activeFrameNavigationDirection_.reset();
    activeFrameNavigationHoldThreshold_.reset();
    frameHoldBeganAt_.reset();
    const auto current = playback();
    if (frameHoldPlayed && current) {
        // Finished where the playback stands now, and without resuming.
        finishTracking(current->navigationPosition(), false);
        strip().clearTracking();
    }
    frameHoldUsesTracking_ = false;
    keyboardTimeNavigation_.cancel();
    // A cancelled sequence leaves no history entry, unlike a released key, which finishes one.
    player_.history().clearSeekTransaction();
    // Told after the motion and the keys are cleared, with whether it is to play on.
    if (current)
        current->cancelKeyboardNavigation(!isPaused());
    strip().clearRequestedPositionPresentation(true);
    player_.presentation().cancelKeyboardSeekIndicator();
}

void PlayerNavigationCoordinator::mediaChanged()
{
    beginInteraction();
    keyboardTimeNavigation_.cancel();
    dropDeferredPositionPresentation();
    // The frame cursor and the digits' landings are positions in the old file. Kept, a digit could
    // take a place in the new one for its earlier landing.
    displayedFrameCursor_.reset();
    percentageSeekMap_.reset();
    // A speed, rate or frame number told of the file before is no word on
    // this one.
    precisionDisplayTimer_.cancel();
    strip().clearTracking();
    strip().setPrecisionContent(ControlsView::PrecisionContent::none());
}

bool PlayerNavigationCoordinator::isPositionPresentationSettled() const
{
    // The coordinator's own states come first: an arrow's motion or a glide, a jump waiting for
    // its landing, a tracking rate.
    if (keyboardTimeNavigation_.isActive() || deferredPositionPresentation_ || readTrackingRate())
        return false;
    const ControlsView& controls = strip();
    // The keeping is asked for by itself: after a jump it stays set until onSettled clears it, and
    // a drag counts even before it has requested a position.
    return !controls.requestedPosition() && !controls.requestedPositionOrigin()
        && !controls.keepsRequestedPositionPresentation() && !controls.isDragging();
}

} // namespace orvan
