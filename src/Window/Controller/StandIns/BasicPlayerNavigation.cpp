/*
 * Turns arrow, frame, digit and tracking input into calls on whichever playback the provider
 * returns at that moment. A held arrow runs through timeNavigation_, whose callbacks pass preview
 * targets to the playback; a frame key steps once and, held longer, plays slowly at a tracking
 * rate; a digit runs a whole scrub from start to commit. While a motion or frame hold is live, a
 * repeating timer calls update(), which advances both and cancels the timer once neither remains.
 * activeTimeKey_ and frameKey_ record the key that owns each motion, so the release of a different
 * key leaves it running.
 */
#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"

#include "Controls/Keys/PlayerKeyBindings.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {

namespace {

// Held motions are advanced at about the display's rate.
constexpr double updateInterval = 1.0 / 60.0;

// The direction enters through its multiplier alone, so callers pass a plain speed and need no
// branch for backward play.
double signedRate(KeyboardNavigationDirection direction, double speed) { return multiplier(direction) * speed; }

} // namespace

// Wraps the fixed playback in a provider that returns the same pointer each time, so the class has
// one way to reach a playback. The lambda shares ownership and keeps the playback alive as long as
// this object holds it.
BasicPlayerNavigation::BasicPlayerNavigation(std::shared_ptr<PlaybackControlling> playback, Scheduler& scheduler)
    : BasicPlayerNavigation([playback = std::move(playback)] { return playback; }, scheduler)
{
}

// The session's callbacks capture this, so the object has to stay at one address; the deleted copy
// operations in the header ensure that. Each callback asks playback() again when it runs, and so
// follows a replaced playback without being installed anew.
BasicPlayerNavigation::BasicPlayerNavigation(std::function<std::shared_ptr<PlaybackControlling>()> playbackProvider,
    Scheduler& scheduler)
    : playback_(std::move(playbackProvider))
    , scheduler_(scheduler)
    , interactionID_(Uuid::random())
    , timeNavigation_(scheduler)
    , trackingSession_(
          [this]() -> std::optional<double> {
              // The playback's selected rate counts just while its user-facing state is tracking;
              // in other states the session is told there is none.
              if (playback()->userFacingPlaybackState() != UserFacingPlaybackState::tracking)
                  return std::nullopt;
              return playback()->selectedTrackingRate();
          },
          [this] { return playback()->navigationPosition(); }, [this](double rate) { setTrackingRate(rate); },
          [this](double position, bool resumePlayback) { finishTracking(position, resumePlayback); },
          [this](double position, const KeyboardTrackingSnap& snap) {
              // A snap resumes playback if it holds the PreferredPlayback alternative; otherwise
              // it finishes paused.
              finishTracking(position, std::holds_alternative<KeyboardTrackingSnap::PreferredPlayback>(snap.value));
          },
          [this] { trackingInteractionActive_ = false; })
{
    installTimeNavigationCallbacks();
}

BasicPlayerNavigation::~BasicPlayerNavigation() = default;

// Arrow keys.

double BasicPlayerNavigation::seekStep(bool isLong) const
{
    using namespace AppPolicy::Playback;
    // The step is worked out from the current duration, with a fraction of it as the upper bound
    // and a fixed minimum, so it has to be asked for again when the media changes.
    return RelativeSeekStep::duration(isLong ? longSeek() : standardSeek(), playback()->state().duration,
        isLong ? maximumLongSeekFraction() : maximumStandardSeekFraction(), minimumSeek());
}

void BasicPlayerNavigation::installTimeNavigationCallbacks()
{
    timeNavigation_.onPreviewBegan = [this](KeyboardNavigationDirection direction, bool allowsAudio) {
        playback()->beginKeyboardNavigation(direction, allowsAudio);
    };
    timeNavigation_.onPreviewDirectionChanged = [this](KeyboardNavigationDirection direction) {
        playback()->changeKeyboardNavigationDirection(direction);
    };
    timeNavigation_.onPreviewTarget = [this](double target, KeyboardNavigationDirection direction, bool continuous) {
        if (continuous) {
            // Exact frames in the order of the movement.
            playback()->previewKeyboardNavigation(target, direction,
                ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
            // Leaves before the keyframe tolerance below, which is meant for single jumps and
            // would break the exact frames of a continuous motion.
            return;
        }
        // A single jump may land on a keyframe near the target, the nearer
        // the shorter the jump; its progress counts from where it starts.
        using namespace AppPolicy::Playback::ApproximateSeek;
        // Read before the preview call, which may move the position, because the jump's length is
        // measured from it. From 100 s, targets of 90 s and 110 s both give a distance of 10.
        const double origin = playback()->navigationPosition();
        const double tolerance = KeyboardSeekTolerance::maximumKeyframeError(
            keyboardSeekIsLong_ ? longTolerance() : standardTolerance(),
            keyboardSeekIsLong_ ? longJumpToleranceFraction() : standardJumpToleranceFraction(),
            std::abs(target - origin));
        playback()->previewKeyboardNavigation(target, direction,
            ApproximateSeekPolicy(tolerance, decisionInterval(), false, origin,
                ApproximateSeekPolicy::Acquisition::keyboardPress()));
    };
    timeNavigation_.onPreviewEnded = [this](double target, bool resumePlayback, KeyboardNavigationRelease release) {
        playback()->endKeyboardNavigation(target, resumePlayback, release);
    };
}

// A press of an arrow, or (reactivated) an arrow that is the active key
// again after a newer key of its group was released: that one has been held
// all along, so it moves on continuously at once, without a jump of its own.
void BasicPlayerNavigation::beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t key,
    bool isLong, double holdThreshold, bool reactivated)
{
    const PlaybackState state = playback()->state();
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones. A held frame key also blocks the arrows.
    if (!(state.duration > 0) || frameKey_)
        return;
    prepareForPlaybackOperation();
    const double step = seekStep(isLong);
    // Has to be read before the next line sets the key, or a first press would look like a turn of
    // a running motion.
    const bool wasActive = activeTimeKey_.has_value();
    // The newest arrow becomes the owner. With Left held and Right pressed, this holds Right, and
    // a later release of Left fails the key check in endKeyboardTimeNavigation().
    activeTimeKey_ = key;
    keyboardSeekIsLong_ = isLong;
    if (wasActive) {
        // Both arrows held: the motion turns around.
        timeNavigation_.changeDirection(direction, step);
    } else {
        // The audio choice is fixed here from the state at the press: a paused player previews
        // without sound. A reactivated key submits no initial target, which is what spares it the
        // jump.
        timeNavigation_.begin({
            .from = playback()->navigationPosition(),
            .presentationOrigin = std::nullopt,
            .duration = state.duration,
            .direction = direction,
            .step = step,
            .holdThreshold = holdThreshold,
            .continuousStepsPerSecond = AppPolicy::Playback::KeyboardNavigation::continuousStepsPerSecond(),
            .submitsInitialTarget = !reactivated,
            .previewAllowsAudio = playback()->userFacingPlaybackState() != UserFacingPlaybackState::paused,
        });
        // The motion advances through update(), so the timer has to run from the start of the
        // hold.
        keepUpdating();
    }
    // Comes after begin() or changeDirection(), so there is a motion with the right direction and
    // step to switch over.
    if (reactivated)
        timeNavigation_.beginContinuousModeImmediately();
}

void BasicPlayerNavigation::endKeyboardTimeNavigation(std::optional<std::uint16_t> key)
{
    // Without a key the running navigation is ended whoever owns it; with one, only its owner can
    // end it.
    if (!activeTimeKey_ || (key && *key != *activeTimeKey_))
        return;
    // Cleared before end(), so that a callback asking isTimeNavigationHeld() or
    // logicalKeyboardPosition() finds no arrow held.
    activeTimeKey_.reset();
    timeNavigation_.end(playback()->userFacingPlaybackState() != UserFacingPlaybackState::paused);
}

// Shift pressed or let go during a held arrow switches to the other step at once.
void BasicPlayerNavigation::timeNavigationModifiersChanged(bool isLong)
{
    // With no arrow held there is nothing to switch, and the next press sets the step length
    // itself.
    if (!activeTimeKey_)
        return;
    // Set before the step is updated, because onPreviewTarget picks its tolerance by this flag.
    keyboardSeekIsLong_ = isLong;
    timeNavigation_.updateStep(seekStep(isLong));
}

std::optional<double> BasicPlayerNavigation::logicalKeyboardPosition() const
{
    // The motion's target is reported just while an arrow is down, even if the motion itself is
    // still active after the release.
    if (!activeTimeKey_)
        return std::nullopt;
    return timeNavigation_.requestedTarget();
}

// Frame keys.

void BasicPlayerNavigation::beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t key,
    bool reactivated)
{
    const PlaybackState state = playback()->state();
    // A fresh frame press is refused while an arrow is held, but a reactivated key gets through.
    // Media without video has no frames to step.
    if (!state.hasVideo() || !(state.duration > 0) || (!reactivated && activeTimeKey_))
        return;
    prepareForPlaybackOperation();
    const bool wasHeld = frameKey_.has_value();
    // Has to be set before frameHoldThreshold() is called below, which looks up the threshold by
    // this key.
    frameKey_ = key;
    frameDirection_ = direction;
    // A reactivated key has been held all along: its threshold has passed.
    const double heldSince = scheduler_.now() - frameHoldThreshold();
    if (!wasHeld) {
        frameHoldUsesTracking_ = false;
        // A reactivated key gets a start time one threshold in the past: at 10.0 s with a
        // threshold of 0.4 s it counts as held since 9.6 s. It also skips the single step of a
        // fresh press.
        frameHoldBeganAt_ = reactivated ? heldSince : scheduler_.now();
        if (!reactivated)
            stepFrame(direction);
    } else if (frameHoldUsesTracking_) {
        // Slow playback already runs, so the other key just gives it a new rate, with no step and
        // no new wait for the threshold.
        setTrackingRate(signedRate(direction, AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed()));
    } else if (reactivated) {
        frameHoldBeganAt_ = heldSince;
    }
    // Follows the branches above because it reads the start time they set.
    if (reactivated)
        updateKeyboardFrameHold();
    keepUpdating();
}

void BasicPlayerNavigation::updateKeyboardFrameHold()
{
    // A scrub postpones the slow playback without touching the start time, so a key still held
    // past its threshold takes effect on the first tick after the scrub.
    if (!frameKey_ || frameHoldUsesTracking_ || playback()->isScrubbing())
        return;
    // The comparison is strict: with a threshold of 0.5 s, a hold of exactly 0.5 s is not yet long
    // enough.
    if (frameHoldThreshold() < scheduler_.now() - frameHoldBeganAt_) {
        // A long hold plays on slowly in the key's direction.
        frameHoldUsesTracking_ = true;
        setTrackingRate(
            signedRate(frameDirection_, AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed()));
    }
}

double BasicPlayerNavigation::frameHoldThreshold() const
{
    // The policy's general threshold applies when no frame key is held or the key table has none
    // for this key.
    const auto threshold = frameKey_ ? PlayerKeyBindings::holdThreshold(*frameKey_) : std::nullopt;
    return threshold.value_or(AppPolicy::Playback::KeyboardNavigation::holdThreshold());
}

void BasicPlayerNavigation::endKeyboardFrameHold(std::optional<std::uint16_t> key)
{
    if (!frameKey_ || (key && *key != *frameKey_))
        return;
    frameKey_.reset();
    // Slow playback ends paused at the position it reached. A release before the threshold has no
    // tracking to finish, so just the single step remains.
    if (frameHoldUsesTracking_)
        finishTracking(playback()->navigationPosition(), false);
    frameHoldUsesTracking_ = false;
}

void BasicPlayerNavigation::stepFrame(KeyboardNavigationDirection direction)
{
    // Copied before the step, so the trace event carries the position the step starts from.
    const PlaybackState state = playback()->state();
    if (!state.hasVideo())
        return;
    prepareForPlaybackOperation();
    const UserFacingPlaybackState userFacing = playback()->userFacingPlaybackState();
    // A paused player still counts as expecting playback while the tracking session is tracking.
    const bool expectingPlayback = userFacing != UserFacingPlaybackState::paused || trackingSession_.isTracking();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input,
        direction == KeyboardNavigationDirection::forward ? "frame.nextActivated" : "frame.previousActivated", [&] {
            PlaybackTraceEvent event;
            event.position = state.position;
            event.payload = { { "expectedPlaying", expectingPlayback } };
            return event;
        });
    const auto heldDirection = frameHoldUsesTracking_ ? std::optional(frameDirection_) : std::nullopt;
    playback()->stepFrame(direction,
        PlaybackTracePrecisionSources::capture(userFacing, playback()->isScrubbing(), isTimeNavigationHeld(),
            heldDirection));
}

// Digit and one-shot keys.

void BasicPlayerNavigation::performKeyboardPercentageSeek(int digit)
{
    const double duration = playback()->state().duration;
    if (!(duration > 0))
        return;
    // A leftover arrow motion is dropped first, so it cannot send further targets during the
    // scrub.
    timeNavigation_.cancel();
    const PercentageSeekMap::Position destination = percentageSeekMap_.destination(digit, duration);
    // If the scrub is refused nothing has been moved, and the update and commit below must not run
    // without it.
    if (!ScrubbingOperations::startScrubbing(*this, ScrubbingPresentation::positionFeedback))
        return;
    // Pressed again where it landed, the digit only commits that position.
    if (destination != PercentageSeekMap::Position::fromSeconds(playback()->state().position)) {
        using namespace AppPolicy::Playback::ApproximateSeek;
        // The tolerance grows with the media: with a fraction of 0.01, a 600 s file allows 6 s and
        // a 60 s file 0.6 s.
        ScrubbingOperations::updateScrubbing(*this, destination.seconds(), false, std::nullopt,
            ApproximateSeekPolicy(duration * percentageToleranceFraction(), decisionInterval(), false, std::nullopt,
                ApproximateSeekPolicy::Acquisition::standard()));
    }
    // The purpose carries the digit to committedScrubSettled(), where the landing position is
    // recorded for it.
    ScrubbingOperations::endCommittedScrubbing(*this, destination.seconds(), CommittedScrubPurpose::percentage(digit),
        ScrubbingPresentation::positionFeedback);
}

void BasicPlayerNavigation::committedScrubSettled(const CommittedScrubResult& result)
{
    // Scrubs committed for another purpose have no digit and leave the map alone. The shared
    // scrubbing operations get the result in either case.
    if (const auto digit = result.purpose.digit())
        percentageSeekMap_.recordResolvedPosition(result.position, *digit);
    ScrubbingOperations::committedScrubbingSettled(*this, result);
}

// The operation source.

void BasicPlayerNavigation::prepareForPlaybackOperation()
{
    // Renewed before the callback runs, so a listener that reads the ID already sees the new
    // interaction.
    interactionID_ = Uuid::random();
    // Calling an empty std::function throws, so an unset listener has to be skipped.
    if (onPrepareForPlaybackOperation)
        onPrepareForPlaybackOperation();
}

void BasicPlayerNavigation::beginScrubbingPresentation(ScrubbingPresentation)
{
    // A scrub takes over from a held arrow.
    endKeyboardTimeNavigation(std::nullopt);
    // The call above does nothing when no arrow is held, so a motion still active after its key's
    // release is stopped here.
    timeNavigation_.cancel();
    if (onScrubbingPresentationBegan)
        onScrubbingPresentationBegan();
}

std::optional<double> BasicPlayerNavigation::currentTrackingRate() const { return trackingSession_.selectedRate(); }

// Tracking.

void BasicPlayerNavigation::applyTrackingSelection(const TrackingOperationSelection& selection)
{
    const PlaybackState state = playback()->state();
    if (!state.hasMedia() || !(state.duration > 0))
        return;
    // The first selection of an interaction clears a leftover arrow motion. With an arrow held or
    // a scrub running, that motion and the flag stay as they are, but the rate below is still
    // commanded.
    if (!trackingInteractionActive_ && !activeTimeKey_ && !playback()->isScrubbing()) {
        timeNavigation_.cancel();
        trackingInteractionActive_ = true;
    }
    double rate = 0;
    switch (selection.kind()) {
    case TrackingOperationSelection::Kind::track:
        // A tracking selection that carries no rate acts like a pause.
        rate = selection.rate().value_or(0);
        break;
    case TrackingOperationSelection::Kind::pause:
        rate = 0;
        break;
    case TrackingOperationSelection::Kind::playAtPreferredSpeed:
        rate = playback()->preferredSpeed();
        break;
    }
    // While a tracking key is down a snap to a pause or to ordinary playback
    // is kept, so the key's next step goes on from it.
    trackingSession_.command(rate, playback()->preferredSpeed(), trackingKeyIsHeld_ && trackingKeyIsHeld_());
}

void BasicPlayerNavigation::endTrackingOperation(bool resumePlayback)
{
    // The session has nothing to end here, so the playback is told directly. The argument is
    // inverted: a wish to resume becomes stopTracking(false).
    if (!trackingInteractionActive_ && !trackingSession_.selectedRate()) {
        playback()->stopTracking(!resumePlayback);
        return;
    }
    trackingSession_.end(resumePlayback);
}

void BasicPlayerNavigation::trackingKeyDeactivated()
{
    // Another tracking key may still be down; its hold keeps the session going. With no query
    // installed, no key counts as held.
    if (trackingKeyIsHeld_ && trackingKeyIsHeld_())
        return;
    // A selected rate plays on after the key is released; a snapped step
    // ends with it.
    trackingSession_.heldKeySessionEnded();
}

void BasicPlayerNavigation::setTrackingRate(double rate) { playback()->setTrackingRate(rate); }

void BasicPlayerNavigation::finishTracking(double position, bool resumePlayback)
{
    // During a scrub the position belongs to the scrub, so the position given here is ignored and
    // just the play or pause outcome is set.
    if (playback()->isScrubbing()) {
        playback()->selectUserFacingPlaybackState(
            resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
        playback()->setPausedInternally(!resumePlayback);
        return;
    }
    playback()->endTracking(position, resumePlayback);
}

void BasicPlayerNavigation::reconcilePlaybackState()
{
    // Tracking that ended elsewhere (the end of the media, a seek, a pause
    // from another control) ends the interaction too.
    if (trackingInteractionActive_ && !playback()->isScrubbing()
        && playback()->userFacingPlaybackState() != UserFacingPlaybackState::tracking
        && !trackingSession_.selectedRate())
        trackingInteractionActive_ = false;
}

// Held motions.

void BasicPlayerNavigation::update()
{
    timeNavigation_.update();
    updateKeyboardFrameHold();
    // The motion itself is asked, not activeTimeKey_, so one that is still active after its key's
    // release keeps its ticks.
    if (!timeNavigation_.isActive() && !frameKey_)
        updateTimer_.cancel();
}

void BasicPlayerNavigation::keepUpdating()
{
    // A press during a running tick joins it instead of restarting the interval. The callback
    // captures this; updateTimer_ is declared last and so is destroyed before the members update()
    // reads.
    if (!updateTimer_.isActive())
        updateTimer_ = scheduler_.every(updateInterval, [this] { update(); });
}

} // namespace orvan
