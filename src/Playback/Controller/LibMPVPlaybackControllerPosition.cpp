/*
 * User input that moves the playback position is turned into either a single seek or an
 * interactive session kept by the position operations. A session begins, has its target replaced
 * as the input goes on, and is then finished or cancelled; several of the scrub calls fall back to
 * an exact seek when no session is open. The position operations call back into the second half to
 * pause the transport, settle a stable anchor, publish the position and resume from a prepared
 * picture. A set keyboardNavigationDirection_ marks held-key navigation as under way, and edits to
 * the core state reach observers through publishState().
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// How seeks, scrubs, held-key navigation and single-frame steps become work
// for the position operations and frame stepping, and what the controller
// answers them as their host.
namespace orvan {

namespace {

std::string_view directionText(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? "backward" : "forward";
}

// A duration of zero stands for no known end, so it gives false at every position: 5 of 0 is not
// the end, while 90 of 90 is.
bool isAtEnd(double position, double duration)
{
    return duration > 0 && position >= duration;
}

} // namespace

// MARK: - Seeks and scrubs

void LibMPVPlaybackController::seek(double to, bool accurate)
{
    // A target that is not a number is no place to go.
    if (!std::isfinite(to)) {
        return;
    }
    endMovement();
    positionOperations().seek(to, accurate);
    // The paused state is read after the seek has been handed over, so a pause made on the way
    // counts. Restoration is not scheduled while the app drives the movement or while playback is
    // paused.
    if (!(appDrivenMovement_ && appDrivenMovement_->isActive()) && !core_->state().isPaused) {
        scheduleHardwareDecodingRestoration();
    }
}

// The offset is added to navigationPosition(), not to the position in the core state. A delta that
// is not finite makes the sum not finite, and seek() then ignores it.
void LibMPVPlaybackController::seekBy(double delta)
{
    seek(navigationPosition() + delta, true);
}

// This sets the engine's own pause flag and leaves isPaused in the core state alone, so a scrub
// during playback is not recorded here as a pause by the user.
void LibMPVPlaybackController::pauseEngineForScrubbing()
{
    appDrivenMovement().cancelPreviews();
    engine_->setFlag("pause", true);
}

void LibMPVPlaybackController::beginScrubPositionSession()
{
    positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
}

// Without an open session the target becomes an exact seek, and the presentation direction, the
// seek policy and evenIfDisplayed have no effect.
void LibMPVPlaybackController::replaceScrubPositionTarget(double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy)
{
    if (positionOperations().hasInteractiveOperation()) {
        positionOperations().replaceInteractiveTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
    } else {
        seek(target, true);
    }
}

// With a session open this makes the same call as finishPlayingScrubPosition(), and the pause is
// left to the session's settlement. The two differ in the fallback, where this one pauses after
// the seek.
void LibMPVPlaybackController::finishScrubPositionAsPaused(double position)
{
    if (positionOperations().hasInteractiveOperation()) {
        positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        return;
    }
    seek(position, true);
    setPausedInternally(true);
}

void LibMPVPlaybackController::finishPlayingScrubPosition(double position)
{
    if (positionOperations().hasInteractiveOperation()) {
        positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        return;
    }
    seek(position, true);
}

// The purpose travels with the completion and comes back in the result when the session settles.
// With no session there is nothing to report back later, so the callback is called here, right
// after the seek is handed over and without waiting for it to finish.
void LibMPVPlaybackController::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    if (positionOperations().hasInteractiveOperation()) {
        positionOperations().finishInteractiveInput(position, ScrubSessionCompletion::committedInputEnded(purpose));
        return;
    }
    seek(position, true);
    if (onCommittedScrubSettled_) {
        onCommittedScrubSettled_(CommittedScrubResult { purpose, position });
    }
}

// Unlike the other finishing calls this has no seek to fall back on: the position goes to the
// position operations whether or not a session is open.
void LibMPVPlaybackController::finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose)
{
    positionOperations().finishInteractiveInput(position, ScrubSessionCompletion::continuousInputEnded(purpose));
}

void LibMPVPlaybackController::cancelScrubPositionTransaction()
{
    // No final position is given here, in contrast to cancelKeyboardNavigation(), which finishes
    // its session at a position.
    positionOperations().cancelInteractive();
}

// Brings everything to rest at a position whose pause is already stable. Effects of a running
// handoff, both kinds of movement and pending pause settlements are ended first, so that none of
// them can act on the transport after it has been settled as paused. The picture is held next, and
// the new state is published last.
void LibMPVPlaybackController::completeScrubStablePausedTransport(double position)
{
    auto& transport = mediaSession().transport();
    transport.cancelActiveHandoffEffects();
    stopAppDrivenMovement();
    engineDrivenMovement().resetStartup();
    engineDrivenMovement().restorer().cancel();
    engineDrivenMovement().discardPreservedPipeline();
    stablePauseTransition_->setPendingTransportToken(std::nullopt);
    stablePauseTransition_->cancelOrdinarySettlement(true);
    tracking_.end();
    transport.settlePositionInterruption(PlaybackTransportMode::paused());

    const auto& anchor = stablePauseTransition_->settledAnchor();
    // The picture is pinned when the settled anchor stands at exactly this position, names a
    // published picture and there is video. The comparison is exact: an anchor at 12.04 does not
    // serve a pause at 12.0, and the presentation hold is then left as it is.
    if (anchor && anchor->position == position && anchor->publicationSerial && core_->state().hasVideo()) {
        const auto* scrub = positionOperations().activeInteractive();
        const auto held = renderView_.framePresentationHoldOwner();
        // The optional holds a copy of the session, and the const reference keeps that copy alive
        // to the end of the block.
        const auto& session = scrub ? std::optional(scrub->session) : std::nullopt;
        // A scrub whose input goes on, which has a retained candidate and whose token owns the
        // present hold keeps that ownership, and the picture is pinned under it. Taking the hold
        // over for the settled pause would pull it away from a scrub still in use.
        if (session && !session->completion.inputHasEnded() && session->ordering
            && session->ordering->retainedCandidate() && session->token
            && held == FramePresentationHoldOwner::scrubbing(*session->token)) {
            renderView_.pinFramePresentation(*held, *anchor->publicationSerial);
        } else {
            // In the other cases the settled pause becomes the owner, marked with the anchor's
            // generation. The hold is taken before the pin because the pin names that owner.
            const auto owner = FramePresentationHoldOwner::settledPause(anchor->generation);
            renderView_.holdFramePresentation(owner);
            renderView_.pinFramePresentation(owner, *anchor->publicationSerial);
        }
    }
    core_->editState().position = position;
    core_->editState().trackingRate.reset();
    core_->editState().direction = PlaybackDirection::forward;
    core_->editState().isPaused = true;
    core_->editState().isAtEnd = isAtEnd(position, core_->state().duration);
    engine_->setFlag("pause", true);
    publishState();
}

// MARK: - Held-key navigation

void LibMPVPlaybackController::beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio)
{
    // Without media the direction is not set, and while it is empty the calls that change, preview
    // or cancel the navigation return early.
    if (!core_->state().hasMedia()) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.continuousBegan", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .state = PlaybackTraceStateSnapshot(core_->state()),
            .payload = { { "direction", directionText(direction) }, { "allowsAudio", allowsAudio } },
        };
    });
    keyboardNavigationDirection_ = direction;
    const auto presentationDirection = direction == KeyboardNavigationDirection::backward
        ? OrderedFramePresentation::Direction::backward
        : OrderedFramePresentation::Direction::forward;
    // The engine may stay in charge of a forward hold when all of these agree: the policy allows
    // it, the user is playing, no decoder recovery is reloading, the session is engine driven and
    // a pause flag has been observed from the engine. An unobserved flag is not taken as running;
    // it leads to the paused preview below.
    if (!AppPolicy::Playback::KeyboardNavigation::pausesForwardSeeksDuringPlayback()
        && direction == KeyboardNavigationDirection::forward
        && core_->userFacingState() == UserFacingPlaybackState::playing && !mediaLoad().decoderRecoveryIsReloading()
        && internalPlaybackState().as<EngineDrivenPlaybackSession>() && lastObservedEnginePaused_) {
        const bool enginePaused = *lastObservedEnginePaused_;
        // Even on this path an engine last seen paused gets a paused preview; a running one is
        // kept going with forward seeks.
        positionOperations().beginInteractiveSession(enginePaused ? InteractivePositionExecution::pausedPreview
                                                                  : InteractivePositionExecution::runningForwardSeek);
        positionOperations().changeInteractivePresentationDirection(presentationDirection);
        if (enginePaused) {
            pauseEngineForScrubbing();
        }
        return;
    }
    positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    // The direction applies to the session just begun, so it has to come after
    // beginInteractiveSession().
    positionOperations().changeInteractivePresentationDirection(presentationDirection);
    pauseEngineForScrubbing();
}

// A scrub that runs the engine forward cannot go backward or show frames on
// the way: it goes on as a paused preview.
void LibMPVPlaybackController::restartRunningForwardScrubAsPaused()
{
    // Does nothing when there is no session or it is already a paused preview, so callers need not
    // check before each target.
    const auto* scrub = positionOperations().activeInteractive();
    if (!scrub || scrub->session.execution != InteractivePositionExecution::runningForwardSeek) {
        return;
    }
    positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    pauseEngineForScrubbing();
}

void LibMPVPlaybackController::changeKeyboardNavigationDirection(KeyboardNavigationDirection direction)
{
    // A repeated report of the same direction is dropped here, before the trace, so one turn gives
    // one event.
    if (!keyboardNavigationDirection_ || *keyboardNavigationDirection_ == direction) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.directionChanged", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .payload = { { "direction", directionText(direction) } },
        };
    });
    keyboardNavigationDirection_ = direction;
    // Turning forward again does not bring the running engine back: the session keeps the
    // execution it has. The session learns its new presentation direction with the next previewed
    // target.
    if (direction == KeyboardNavigationDirection::backward) {
        restartRunningForwardScrubAsPaused();
    }
}

void LibMPVPlaybackController::previewKeyboardNavigation(double target, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    // Previews that arrive after the key was released or the navigation cancelled find the
    // direction empty and are dropped, so they cannot move a position that is already settling.
    if (!keyboardNavigationDirection_ || !std::isfinite(target)) {
        return;
    }
    const double position = PlaybackPolicy::clampedSeek(target, core_->state().duration);
    // The switch comes before the target is handed over, so the target reaches the paused session
    // and not the running one it replaces.
    if (seekPolicy.allowsIntermediaryFrames) {
        restartRunningForwardScrubAsPaused();
    }
    // Advanced outside the trace's lambda, so the generation moves on with each accepted target
    // whether or not the event is built.
    const auto generation = mediaSession().previewGenerations().advance();
    const auto transportGeneration = mediaSession().transport().transportGeneration().rawValue();
    PlaybackTrace::shared().record(PlaybackTraceCategory::seek, "navigation.previewTargetAccepted", [&] {
        return PlaybackTraceEvent {
            .generationID = generation.rawValue(),
            .position = position,
            .payload = { { "transportGeneration", transportGeneration } },
        };
    });
    replaceScrubPositionTarget(position, false,
        direction == KeyboardNavigationDirection::backward ? OrderedFramePresentation::Direction::backward
                                                           : OrderedFramePresentation::Direction::forward,
        seekPolicy);
}

void LibMPVPlaybackController::endKeyboardNavigation(double position, bool resumePlayback,
    KeyboardNavigationRelease release)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.ended", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .requestedPosition = position,
            .payload = { { "resumePlayback", resumePlayback } },
        };
    });
    // A release without a navigation under way is served as an exact seek followed by the pause
    // state asked for.
    if (!keyboardNavigationDirection_) {
        seek(position, true);
        setPaused(!resumePlayback);
        return;
    }
    // Cleared before the session is finished, so callbacks made while it settles already see the
    // navigation as over.
    keyboardNavigationDirection_.reset();
    // A long hold ends as continuous input. Another kind of release ends as a committed scrub,
    // whose result is reported through onCommittedScrubSettled_. Neither path sets the pause state
    // here; resumePlayback decides whether hardware decoding restoration is scheduled after a long
    // hold.
    if (release == KeyboardNavigationRelease::continuousHold) {
        positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        if (resumePlayback) {
            scheduleHardwareDecodingRestoration();
        }
    } else {
        finishCommittedScrubPosition(position, CommittedScrubPurpose::position());
    }
}

// Cancelling still settles the session: it is finished at navigationPosition() as ended input, and
// not dropped through cancelInteractive().
void LibMPVPlaybackController::cancelKeyboardNavigation(bool resumePlayback)
{
    if (!keyboardNavigationDirection_) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.cancelled", [&] {
        return PlaybackTraceEvent { .position = core_->state().position, .payload = { { "resumePlayback", resumePlayback } } };
    });
    keyboardNavigationDirection_.reset();
    positionOperations().finishInteractiveInput(navigationPosition(),
        ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
}

void LibMPVPlaybackController::stepFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    // Sound alone has no frames to step through: the step is refused before
    // anything moves, and the playback goes on as it was.
    if (core_->state().isAudioOnly()) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.stepRefused", [&] {
            return PlaybackTraceEvent {
                .position = core_->state().position,
                .payload = { { "direction", direction == KeyboardNavigationDirection::forward ? "forward" : "backward" },
                    { "reason", "noVideo" } },
            };
        });
        return;
    }
    // When steps are still pending and the user state is playing, the key press is used up by
    // selecting the paused state, and no further step is queued.
    if (frameStepping_->hasPendingSteps() && core_->userFacingState() == UserFacingPlaybackState::playing) {
        selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        return;
    }
    // A source named by the caller stands. Otherwise scrubbing is tested first, since it can
    // overlap with either user state, and what is neither paused nor playing counts as tracking.
    if (!traceSource) {
        if (core_->isScrubbing()) {
            traceSource = PlaybackTracePrecisionSource::scrubbing;
        } else if (core_->userFacingState() == UserFacingPlaybackState::paused) {
            traceSource = PlaybackTracePrecisionSource::ordinaryPause;
        } else if (core_->userFacingState() == UserFacingPlaybackState::playing) {
            traceSource = PlaybackTracePrecisionSource::playing;
        } else {
            traceSource = PlaybackTracePrecisionSource::tracking;
        }
    }
    frameStepping_->stepToNeighbouringFrame(direction, traceSource);
}

// MARK: - The position operations' host

PlaybackTransportFamily LibMPVPlaybackController::positionDesiredTransportFamily() const
{
    return lazily().mediaSession().transport().stableOrTargetMode().family();
}

void LibMPVPlaybackController::positionOperationDidUpdate(const PositionOperationUpdate& update)
{
    auto& operations = positionOperations();
    const auto logical = operations.logicalPosition();
    // An update is accepted while its operation is still the current one and its logical position
    // is still the latest. Without this check a late update from a replaced operation would move
    // the shown position back.
    if (operations.identity() != update.identity || !logical || *logical != update.logicalPosition) {
        return;
    }
    const double position = navigationPosition();
    // No pipeline lineage is passed, because this position comes from an operation still in
    // progress and not from a started engine pipeline.
    core_->commitPosition(position, std::nullopt);
    core_->editState().position = position;
    core_->editState().isAtEnd = isAtEnd(position, core_->state().duration);
    publishState();
}

void LibMPVPlaybackController::cancelFrameSteppingForPositionOperation()
{
    yieldToPositionOperation();
}

// A handoff still in flight when a position operation begins would settle on
// its own terms: a pause whose settlement the operation took, which never
// completes, or whose correction replaces the operation; a start that moves
// away from it. The operation takes the transport over instead, paused, and
// its own settlement decides what follows.
void LibMPVPlaybackController::requestPausedTransportForPositionOperation()
{
    auto& transport = mediaSession().transport();
    if (transport.state().handoff()) {
        transport.cancelActiveHandoffEffects();
        transport.settlePositionInterruption(PlaybackTransportMode::paused());
        return;
    }
    // With no handoff in flight, the ordinary transport request is enough to reach the pause.
    applyTransportRequest(PlaybackTransportMode::paused(), false, std::nullopt);
}

// Returns true when this call started a settlement. When the same reason and position are already
// awaited it returns false and leaves that settlement running instead of starting it afresh.
bool LibMPVPlaybackController::beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    if (stablePauseTransition_->isAwaitingAnchor(reason, proposedPosition)) {
        return false;
    }
    beginStableAnchorSettlement(reason, proposedPosition);
    return true;
}

void LibMPVPlaybackController::cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    stablePauseTransition_->invalidateAnchor({ reason }, proposedPosition);
}

void LibMPVPlaybackController::cancelCurrentPositionStableAnchor()
{
    stablePauseTransition_->invalidateAnchor();
}

// The anchor is made when a settlement with this reason and proposed position is still pending, so
// a result that arrives after its cancellation is ignored. The anchor takes the position actually
// reached, which may differ from the proposed one, and is tied to the current pipeline lineage.
void LibMPVPlaybackController::establishPositionStableAnchorIfPending(StablePlaybackAnchorSettlementReason reason,
    double proposedPosition, double position, std::optional<std::uint64_t> publicationSerial)
{
    const auto pending = stablePauseTransition_->matchingAnchorSettlement(reason, proposedPosition);
    if (!pending) {
        return;
    }
    stablePauseTransition_->establishAnchor(*pending, position, publicationSerial,
        engineDrivenMovement().pipelineLineageID(), std::nullopt);
}

// A scrub or seek has prepared its final frame while the user wants
// playback: the engine starts straight from it.
void LibMPVPlaybackController::resumePlayingFromPreparedPosition(double position)
{
    if (!std::isfinite(position)) {
        return;
    }
    // A true answer means that the pause has already been selected, so there is nothing left to
    // start.
    if (preparedPositionIsAtBoundary(position, core_->preferredSpeed())) {
        return;
    }
    // The engine is already starting from this very position. Going on would reset that startup
    // and drop its pipeline just to begin the same one again.
    if (engineDrivenMovement().startup().anchorPosition() == position) {
        return;
    }
    // What belongs to the old pause or the old movement is cleared before the new startup begins.
    // The order matters: resetStartup() and dropEnginePipeline() after beginPreparedScrub() would
    // undo the start just made.
    cancelObsoletePauseSettlementForMovingTransport();
    stablePauseTransition_->invalidateAnchor();
    stopAppDrivenMovement();
    engineDrivenMovement().restorer().cancel();
    engineDrivenMovement().resetStartup();
    engineDrivenMovement().discardPreservedPipeline();
    dropEnginePipeline();
    if (core_->userFacingState() != UserFacingPlaybackState::tracking) {
        tracking_.end();
    }
    // The tracking rate wins when there is one. With tracking at 2 and a preferred speed of 1.5
    // the clock runs at 2; without a tracking rate it runs at 1.5.
    const double rate = tracking_.rate().value_or(core_->preferredSpeed());
    mediaSession().transport().settlePositionInterruption(PlaybackTransportMode::primaryClock(rate));
    engineStartup().beginPreparedScrub(position, rate);
    core_->commitPosition(position, engineDrivenMovement().pipelineLineageID());
    core_->editState().position = position;
    core_->editState().trackingRate = tracking_.rate();
    core_->editState().direction = PlaybackDirection::forward;
    core_->editState().isPaused = false;
    core_->editState().isAtEnd = false;
    core_->setForcesPausedState(false);
    publishState();
    // The engine is released after the startup is prepared and the playing state is published, so
    // it does not run ahead of either.
    engine_->setFlag("pause", false);
    scheduleHardwareDecodingRestoration();
}

void LibMPVPlaybackController::resumeTrackingFromPreparedPosition(double position, double rate)
{
    if (!std::isfinite(position) || !std::isfinite(rate)) {
        return;
    }
    // Tracking at no rate is a pause.
    if (rate == 0) {
        pauseAtPreparedPosition(position);
        return;
    }
    if (preparedPositionIsAtBoundary(position, rate)) {
        return;
    }
    // Selected before the engine is started, because resumePlayingFromPreparedPosition() takes its
    // rate from tracking_.
    tracking_.select(rate);
    core_->editState().trackingRate = rate;
    core_->editState().direction = rate < 0 ? PlaybackDirection::backward : PlaybackDirection::forward;
    core_->editState().isPaused = false;
    core_->editState().isAtEnd = false;
    // An unset engineSupports counts as no support, and the app's own clock then carries the
    // movement.
    if (tracking_.engineSupports && tracking_.engineSupports(rate)) {
        resumePlayingFromPreparedPosition(position);
        // The call above writes the rate held by tracking_, which may be empty if it ended
        // tracking. The requested rate is put back here and goes out with the publish at the end.
        core_->editState().trackingRate = rate;
    } else {
        // The running session's clock starts again from the position (held
        // to the media) now; its retained frame is judged against the
        // position asked for and the next frame is requested.
        appDrivenMovement().logicalPositionChanged(position);
        mediaSession().transport().requestPositionContinuation(PlaybackTransportMode::logicalClock(rate),
            { .position = position, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, true);
    }
    core_->commitPosition(position, std::nullopt);
    core_->editState().position = position;
    publishState();
}

// Movement toward the end it already stands at becomes a pause instead; so
// does playback from the last picture, which has no picture to go to.
bool LibMPVPlaybackController::preparedPositionIsAtBoundary(double position, double rate)
{
    // At position 0 a rate of -1 is a boundary, while a rate of 1 is judged by the last picture
    // instead. A rate of zero matches neither side. Despite reading like a query this also selects
    // the pause, so callers have to stop when it returns true.
    const bool atBoundary = (rate < 0 && position <= 0)
        || (rate > 0
            && ShownPicturePosition::isInLastPicture(position, core_->state().framesPerSecond.value_or(0),
                core_->state().duration));
    if (atBoundary) {
        selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        setPausedInternally(true);
    }
    return atBoundary;
}

void LibMPVPlaybackController::positionOperationDidSettle(double position)
{
    // With sound alone there is no picture to wait for, so the settled position is what completes
    // a decoder recovery here.
    if (core_->state().isAudioOnly()) {
        mediaLoadSequence_->completeDecoderRecoveryIfNeeded("audioPositionSettled");
    }
    // Tracking of sound on the engine's clock has its pause flag released once the position has
    // settled. An interactive operation still open blocks this, since the engine would otherwise
    // start to run in the middle of the scrub.
    if (core_->state().isAudioOnly() && core_->userFacingState() == UserFacingPlaybackState::tracking
        && positionDesiredTransportFamily() == PlaybackTransportFamily::primaryClock
        && !positionOperations().hasInteractiveOperation()) {
        engine_->setFlag("pause", false);
    }
    if (onPositionOperationSettled_) {
        onPositionOperationSettled_(position);
    }
}

// Reports through the same callback that finishCommittedScrubPosition() calls itself when no
// session is open, so listeners get the result by one route in both cases.
void LibMPVPlaybackController::committedScrubDidSettle(const CommittedScrubResult& result)
{
    if (core_->state().isAudioOnly()) {
        mediaLoadSequence_->completeDecoderRecoveryIfNeeded("audioPositionSettled");
    }
    if (onCommittedScrubSettled_) {
        onCommittedScrubSettled_(result);
    }
}

void LibMPVPlaybackController::approximateSeekDidResolve(const ApproximateSeekResolution& resolution)
{
    if (onApproximateSeekResolved_) {
        onApproximateSeekResolved_(resolution);
    }
}

void LibMPVPlaybackController::selectVideoTrack(std::int64_t trackID, const PositionOperationToken& token)
{
    // Readings under way belong to the old track, so they are cancelled before the change is sent.
    playbackObservations().cancel();
    // The reply can come after the controller is gone, hence the weak reference. A negative status
    // is mpv's error result; it is passed on with the token so the failure can be matched to the
    // operation that asked for the track. Success needs no action here.
    commandWorker().setProperty("vid", std::to_string(trackID), [weak = weak_from_this(), token](int status) {
        const auto self = weak.lock();
        if (self && status < 0) {
            self->positionOperations().videoTrackSelectionFailed(token);
        }
    });
}

// The next reading carries the new track's size.
void LibMPVPlaybackController::requestVideoTrackDimensions()
{
    // A reading already asked for may still hold the old size, so it is cancelled before the new
    // request.
    playbackObservations().cancel();
    requestPlaybackObservation(false);
}

void LibMPVPlaybackController::videoTrackFrameAccepted()
{
    if (onVideoTrackFrameReady_) {
        onVideoTrackFrameReady_();
    }
}

} // namespace orvan
