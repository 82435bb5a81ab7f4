// The navigation as the operation source's user side: the tracking keys'
// shuttle along the rate ladder, the presentation that goes with a scrub
// (the seek indicator or the strip's drag, and the history's seek
// transaction), and scrubbing with the mouse on the strip.
#include "Controls/Keys/PlayerKeyBinding.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <cmath>

namespace orvan {

// MARK: - Tracking

std::optional<double> PlayerNavigationCoordinator::readTrackingRate() const
{
    // An empty result covers both a missing playback and one in another user-facing state, so a
    // selected rate left over outside tracking is not reported. The ending methods below use this
    // as their test for whether tracking is running.
    const auto current = playback();
    if (!current || current->userFacingPlaybackState() != UserFacingPlaybackState::tracking)
        return std::nullopt;
    return current->selectedTrackingRate();
}

void PlayerNavigationCoordinator::applyTrackingSelection(const TrackingOperationSelection& selection)
{
    const auto current = playback();
    if (!current)
        return;
    // The negated comparison also turns away a duration that is not a number. A selection refused
    // here returns before the indicator hold is taken, so nothing has to be released for it.
    const PlaybackState state = current->state();
    if (!state.url || !(state.duration > 0) || mediaIsTransitioning())
        return;
    // This runs for each accepted selection, but the flag it sets makes repeated calls return
    // early, so stepping through several rates takes a single hold.
    beginTrackingPresentationIfNeeded();
    double rate = 0;
    switch (selection.kind()) {
    case TrackingOperationSelection::Kind::track:
        // A track selection that carries no rate counts as 0, the same rate as a pause.
        rate = selection.rate().value_or(0);
        break;
    case TrackingOperationSelection::Kind::pause:
        rate = 0;
        break;
    case TrackingOperationSelection::Kind::playAtPreferredSpeed:
        rate = current->preferredSpeed();
        break;
    }
    // The router holds a key before it runs its action: while a tracking key
    // is down a snap is kept for the key's next step.
    trackingSession_.command(rate, current->preferredSpeed(), keyBindingRouter_.hasHeldKey(PlayerKeyGroup::trackingSpeed));
}

void PlayerNavigationCoordinator::beginTrackingPresentationIfNeeded()
{
    // The hold is skipped when tracking has it already, or when a time navigation key or a scrub
    // is in charge of the presentation. In the last two cases the flag stays false, so
    // finishTrackingPresentation will not release a hold that tracking never took.
    const auto current = playback();
    if (trackingKeepsSeekIndicator_ || activeTimeNavigationKeyCode_ || (current && current->isScrubbing()))
        return;
    keyboardTimeNavigation_.cancel();
    dropDeferredPositionPresentation();
    // The flag records ownership of the hold: each begin made here is answered by one end in
    // finishTrackingPresentation.
    trackingKeepsSeekIndicator_ = true;
    player_.presentation().beginKeyboardSeekIndicatorHold();
}

void PlayerNavigationCoordinator::setTrackingRate(double rate)
{
    const auto current = playback();
    if (!current)
        return;
    current->setTrackingRate(rate);
    // A scrub or a running keyboard navigation still needs its requested position on the strip, so
    // it is cleared only when neither is active.
    if (!current->isScrubbing() && !keyboardTimeNavigation_.isActive())
        strip().clearRequestedPositionPresentation(true);
    // The timer and the frame cursor belong to a display at rest. Both are dropped before the rate
    // is shown, so that a pending timer cannot fire into the tracking display.
    precisionDisplayTimer_.cancel();
    displayedFrameCursor_.reset();
    strip().showTracking(rate);
}

void PlayerNavigationCoordinator::finishTracking(double position, bool resumePlayback)
{
    const auto current = playback();
    if (!current)
        return;
    // During a drag the scrub's end decides where the engine goes.
    if (current->isScrubbing()) {
        // The position goes unused on this path. Only the choice between playing and paused is
        // recorded, in the user-facing state and in the internal pause, which must agree: resuming
        // selects playing and lifts the pause.
        current->selectUserFacingPlaybackState(
            resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
        current->setPausedInternally(!resumePlayback);
        return;
    }
    current->endTracking(position, resumePlayback);
}

void PlayerNavigationCoordinator::trackingSnapped(double position, const KeyboardTrackingSnap& snap)
{
    // The pointer is null for every snap other than preferred playback. Such a snap falls through
    // to the end of the method and finishes tracking paused, without showing a speed.
    if (const auto* preferred = std::get_if<KeyboardTrackingSnap::PreferredPlayback>(&snap.value)) {
        finishTracking(position, true);
        strip().clearTracking();
        showPlaybackSpeed(preferred->speed);
        return;
    }
    finishTracking(position, false);
    strip().clearTracking();
}

void PlayerNavigationCoordinator::finishTrackingPresentation()
{
    // Without a playback this counts as not scrubbing, so the kept position is let go. It stays
    // only while a scrub or a keyboard navigation relies on it.
    const auto current = playback();
    if (!(current && current->isScrubbing()) && !keyboardTimeNavigation_.isActive())
        strip().setKeepsRequestedPositionPresentation(false);
    if (trackingKeepsSeekIndicator_) {
        // The flag falls before the call, so a nested call of this method would not release the
        // hold a second time.
        trackingKeepsSeekIndicator_ = false;
        player_.presentation().endKeyboardSeekIndicatorHold();
    }
}

void PlayerNavigationCoordinator::trackingKeyDeactivated()
{
    // The other tracking key goes on; a selected rate plays on after release.
    if (keyBindingRouter_.hasHeldKey(PlayerKeyGroup::trackingSpeed))
        return;
    // This is reached only when no key of the group is down. With two tracking keys held,
    // releasing the first returns above and the second release ends the session's hold.
    trackingSession_.heldKeySessionEnded();
}

void PlayerNavigationCoordinator::endTrackingOperation(bool resumePlayback)
{
    // With neither a hold nor a tracking rate, the session is bypassed and the playback is stopped
    // directly. The argument of stopTracking is the pause, hence the negation: resumePlayback true
    // passes false.
    if (!trackingKeepsSeekIndicator_ && !readTrackingRate()) {
        if (const auto current = playback())
            current->stopTracking(!resumePlayback);
        strip().clearTracking();
        return;
    }
    strip().clearTracking();
    trackingSession_.end(resumePlayback);
}

// Tracking that ended by other means (the end of the media, a seek, a pause
// from elsewhere) lets the indicator go.
void PlayerNavigationCoordinator::reconcilePlaybackState()
{
    // A scrub keeps its own presentation and running tracking still needs the indicator, so both
    // are left alone.
    const auto current = playback();
    if (!current || current->isScrubbing() || current->userFacingPlaybackState() == UserFacingPlaybackState::tracking)
        return;
    // Between two steps of a held key the playback may not be tracking, yet the session still has
    // a step rate. Letting the indicator go then would drop it in the middle of a hold.
    if (!trackingKeepsSeekIndicator_ || readTrackingRate() || trackingSession_.heldStepRate())
        return;
    finishTrackingPresentation();
    strip().clearTracking();
}

void PlayerNavigationCoordinator::cancelTracking()
{
    // Running tracking is cancelled in the session first, then stopped with the present pause
    // state, so cancelling neither starts nor pauses the playback.
    if (readTrackingRate()) {
        trackingSession_.cancel();
        if (const auto current = playback())
            current->stopTracking(isPaused());
        return;
    }
    // Only the hold is left here, with no rate running. The session is ended without resuming.
    if (trackingKeepsSeekIndicator_) {
        strip().clearTracking();
        trackingSession_.end(false);
    }
}

// MARK: - Scrub presentation

void PlayerNavigationCoordinator::beginScrubbingPresentation(ScrubbingPresentation presentation)
{
    // Keyboard navigation and deferred positions are settled before the history opens its seek, so
    // that none of them can present a position over the scrub's.
    endKeyboardTimeNavigation(std::nullopt);
    keyboardTimeNavigation_.cancel();
    dropDeferredPositionPresentation();
    // A transaction opened here is closed by finishSeek in finishScrubbingPresentation, under the
    // same test. With another disposition, a transaction left open is discarded, so the scrub
    // leaves no entry through it.
    if (positionHistoryDisposition_ == PositionHistoryDisposition::record)
        player_.history().beginSeek();
    else
        player_.history().clearSeekTransaction();
    strip().clearRequestedPositionPresentation(true);
    // The finishing call must be given the same presentation, because the indicator hold taken
    // here is released only on its positionFeedback path.
    if (presentation == ScrubbingPresentation::positionFeedback)
        player_.presentation().beginKeyboardSeekIndicatorHold();
    else
        player_.presentation().beginScrubbing();
}

void PlayerNavigationCoordinator::presentOneShotScrubbingPosition(double from, double to)
{
    // Keeping the requested position is switched on before the jump is animated. Without a
    // playback the duration passed on is 0.
    strip().setKeepsRequestedPositionPresentation(true);
    const auto current = playback();
    keyboardTimeNavigation_.animateJump(from, to, current ? current->state().duration : 0);
}

void PlayerNavigationCoordinator::finishScrubbingPresentation(double position, ScrubbingPresentation presentation)
{
    if (positionHistoryDisposition_ == PositionHistoryDisposition::record)
        player_.history().finishSeek(position);
    // Position feedback leaves the controls' visibility alone. Only a direct drag goes on to
    // decide whether they hide.
    if (presentation == ScrubbingPresentation::positionFeedback) {
        player_.presentation().endKeyboardSeekIndicatorHold();
        return;
    }
    PlayerPresentationCoordinating& presentationCoordinator = player_.presentation();
    // With the pointer still over the player the controls are scheduled to hide; with it outside
    // they hide at once.
    if (presentationCoordinator.pointerIsInsidePlayer())
        presentationCoordinator.scheduleControlsHide(false);
    else
        presentationCoordinator.hideControls();
}

// MARK: - Mouse scrubbing

void PlayerNavigationCoordinator::updateMouseScrubbing(double position,
    std::optional<OrderedFramePresentation::Direction> direction)
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    const ControlsView& controls = strip();
    // Converting the width to device pixels makes the tolerance follow the screen: 600 seconds on
    // a strip 800 points wide at ratio 2 is 1600 pixels, or 0.375 seconds each.
    const double width = controls.width() * controls.devicePixelRatioF();
    ApproximateSeekPolicy policy = ApproximateSeekPolicy::exactWithIntermediaryFrames();
    std::optional<OrderedFramePresentation::Direction> presentationDirection;
    // Without video, or before the strip has a usable width, the exact policy stays in place. The
    // width test also keeps the division below from giving an infinite tolerance.
    if (state.hasVideo() && std::isfinite(width) && width > 0) {
        // One device pixel of the strip, in seconds, is close enough.
        policy = ApproximateSeekPolicy(state.duration / width,
            intervalFromPolicy(AppPolicy::Playback::ApproximateSeek::decisionInterval()), direction.has_value(),
            std::nullopt,
            direction ? ApproximateSeekPolicy::Acquisition::orderedWithInitialAcquisition()
                      : ApproximateSeekPolicy::Acquisition::timelinePress());
    }
    // Media without video has no frames to present in order, so the direction is dropped.
    if (state.hasVideo())
        presentationDirection = direction;
    ScrubbingOperations::updateScrubbing(*this, position, false, presentationDirection, policy);
}

void PlayerNavigationCoordinator::finishMouseScrubbing(std::optional<double> position)
{
    const auto current = playback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    // A drag that never moved ends where the playback is, without a commit.
    if (!position) {
        ScrubbingOperations::endScrubbing(*this, state.position, ScrubbingPresentation::directControl,
            CommittedScrubPurpose::position(), false);
        return;
    }
    // Only media with video passes true here; for sound alone the last argument is false, as for a
    // drag that never moved.
    ScrubbingOperations::endScrubbing(*this, *position, ScrubbingPresentation::directControl,
        CommittedScrubPurpose::position(), state.hasVideo());
}

} // namespace orvan
