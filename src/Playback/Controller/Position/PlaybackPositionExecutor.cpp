/*
 * Turns seeks, scrubs, held-key navigation and frame steps into position operations, and answers
 * those operations when they need the transport, a stable anchor or the engine. Input methods
 * mostly act on the open interactive session and fall back to a plain seek when there is none.
 * Settlement then comes back through the host methods, which commit the projected position,
 * establish anchors, or start the engine or the app's clock from the prepared frame. Old movement
 * is torn down before new movement is set up, and state is published once its fields agree.
 * keyboardNavigationDirection_ is set only between the begin and the end of a held-key navigation.
 */
#include "Playback/Controller/Position/PlaybackPositionExecutor.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceStateSnapshot.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutorHost.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/Control/Interface/PlaybackEventsControlling.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Playback/Transport/Tracking/Tracking.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace orvan {

namespace {

// The views refer to string literals, so a trace event can keep them for as long as it likes.
std::string_view directionText(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? "backward" : "forward";
}

// A duration of zero or less never counts as reached, so media without a known length is not
// marked as ended at position 0. With a duration of 10, positions 10 and 10.2 are at the end and
// 9.99 is not.
bool isAtEnd(double position, double duration)
{
    return duration > 0 && position >= duration;
}

} // namespace

// The host must be alive here, because its lock is dereferenced without a test. host_ does not
// keep it alive afterwards, so an answer that may arrive late has to lock hostHold_ before it
// touches this object.
PlaybackPositionExecutor::PlaybackPositionExecutor(Collaborators collaborators)
    : hostHold_(collaborators.host)
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , teardown_(collaborators.teardown)
    , core_(collaborators.core)
    , engine_(collaborators.engine)
    , mediaLoadSequence_(collaborators.mediaLoadSequence)
    , renderView_(collaborators.renderView)
    , projector_(collaborators.projector)
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , frameStepping_(std::move(collaborators.frameStepping))
    , tracking_(collaborators.tracking)
    , events_(collaborators.events)
{
}

// MARK: - Seeks and scrubs

void PlaybackPositionExecutor::seek(double to, bool accurate)
{
    // A target that is not a number is no place to go.
    if (!std::isfinite(to)) {
        // Infinite targets are refused along with NaN, and leaving before the teardown lets the
        // present movement go on undisturbed.
        return;
    }
    // The old movement ends before the operation begins, so its start-up or pipeline cannot act on
    // the position the seek is about to set.
    teardown_.endMovement();
    components_.positionOperations().seek(to, accurate);
    // Uses the accessor that makes nothing, because a seek should not bring app-driven movement
    // into being just to learn that it is inactive. Hardware decoding is restored only for
    // playback that is neither paused nor driven by the app.
    const auto* appDriven = components_.madeAppDrivenMovement();
    if (!(appDriven && appDriven->isActive()) && !core_.state().isPaused) {
        components_.hardwareDecodingRestoration().schedule();
    }
}

// The delta counts from the projected position at the moment of the call: at 12.5, a delta of -5
// seeks accurately to 7.5. The sum is not clamped here, so at 2 the same delta passes on -3. A
// delta that is not finite makes a sum that seek refuses.
void PlaybackPositionExecutor::seekBy(double delta)
{
    seek(navigationPosition() + delta, true);
}

// Only the engine is stopped. Neither the recorded pause state nor what the user sees changes, so
// playback can still be the wanted outcome once the scrub ends.
void PlaybackPositionExecutor::pauseEngineForScrubbing()
{
    components_.appDrivenMovement()->cancelPreviews();
    engine_.setFlag("pause", true);
}

void PlaybackPositionExecutor::beginScrubPositionSession()
{
    components_.positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
}

void PlaybackPositionExecutor::replaceScrubPositionTarget(double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy)
{
    // The fallback seek cannot honour the display, direction or approximation arguments, which
    // have a meaning only inside an interactive session.
    if (components_.positionOperations().hasInteractiveOperation()) {
        components_.positionOperations().replaceInteractiveTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
    } else {
        seek(target, true);
    }
}

// With a session open this does the same as finishPlayingScrubPosition, and no pause is requested.
// The two differ only in the fallback, where this one pauses after its seek.
void PlaybackPositionExecutor::finishScrubPositionAsPaused(double position)
{
    if (components_.positionOperations().hasInteractiveOperation()) {
        components_.positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        return;
    }
    // The seek comes first: if it leaves a user position operation open, setPausedInternally
    // records the pause for that operation to settle into instead of sending a transport request
    // of its own.
    seek(position, true);
    components_.pauseExecutor().setPausedInternally(true);
}

void PlaybackPositionExecutor::finishPlayingScrubPosition(double position)
{
    if (components_.positionOperations().hasInteractiveOperation()) {
        components_.positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        return;
    }
    seek(position, true);
}

void PlaybackPositionExecutor::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    if (components_.positionOperations().hasInteractiveOperation()) {
        components_.positionOperations().finishInteractiveInput(position, ScrubSessionCompletion::committedInputEnded(purpose));
        return;
    }
    // With no session there will be no committed settlement to report, so the result is handed
    // over right after the seek is issued, carrying the requested position. With a session,
    // committedScrubDidSettle reports it later.
    seek(position, true);
    if (const auto settled = events_.onCommittedScrubSettled()) {
        settled(CommittedScrubResult { purpose, position });
    }
}

// Unlike its siblings this has no fallback seek, and leaves the call to the position operations
// even when no session is open.
void PlaybackPositionExecutor::finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose)
{
    components_.positionOperations().finishInteractiveInput(position, ScrubSessionCompletion::continuousInputEnded(purpose));
}

void PlaybackPositionExecutor::cancelScrubPositionTransaction()
{
    components_.positionOperations().cancelInteractive();
}

// Brings the transport, the movements and the engine to rest at a position whose frame the pause
// has already settled on. Everything that could still move the playback is cancelled before the
// transport is settled as paused, and the state is published only after all its fields and the
// engine's pause flag are set.
void PlaybackPositionExecutor::completeStablePausedScrub(double position)
{
    auto& transport = components_.mediaSession().transport();
    transport.cancelActiveHandoffEffects();
    teardown_.stopAppDrivenMovement();
    engineDrivenMovement_->resetStartup();
    engineDrivenMovement_->restorer().cancel();
    engineDrivenMovement_->discardPreservedPipeline();
    stablePause_->setPendingTransportToken(std::nullopt);
    stablePause_->cancelOrdinarySettlement(true);
    tracking_.end();
    transport.settlePositionInterruption(PlaybackTransportMode::paused());

    const auto& anchor = stablePause_->settledAnchor();
    // The comparison is exact, so the frame is pinned only when the caller passes the very
    // position the anchor was established with. An anchor without a publication serial names no
    // frame to pin.
    if (anchor && anchor->position == position && anchor->publicationSerial && core_.state().hasVideo()) {
        const auto* scrub = components_.positionOperations().activeInteractive();
        const auto held = renderView_.framePresentationHoldOwner();
        const auto& session = scrub ? std::optional(scrub->session) : std::nullopt;
        // A scrub whose input goes on, with a retained candidate and the view still held under its
        // own token, keeps that hold. The frame is pinned in the scrub's name, so its next frames
        // are not shut out by a hold belonging to the pause.
        if (session && !session->completion.inputHasEnded() && session->ordering
            && session->ordering->retainedCandidate() && session->token
            && held == FramePresentationHoldOwner::scrubbing(*session->token)) {
            renderView_.pinFramePresentation(*held, *anchor->publicationSerial);
        } else {
            // Otherwise the settled pause takes the view. The hold is taken before the pin, and
            // both use the same owner, made from the anchor's generation.
            const auto owner = FramePresentationHoldOwner::settledPause(anchor->generation);
            renderView_.holdFramePresentation(owner);
            renderView_.pinFramePresentation(owner, *anchor->publicationSerial);
        }
    }
    core_.editState().position = position;
    core_.editState().trackingRate.reset();
    core_.editState().direction = PlaybackDirection::forward;
    core_.editState().isPaused = true;
    core_.editState().isAtEnd = isAtEnd(position, core_.state().duration);
    engine_.setFlag("pause", true);
    components_.observationPublisher().publishState();
}

// MARK: - Held-key navigation

void PlaybackPositionExecutor::beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio)
{
    if (!core_.state().hasMedia()) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.continuousBegan", [&] {
        return PlaybackTraceEvent {
            .position = core_.state().position,
            .state = PlaybackTraceStateSnapshot(core_.state()),
            .payload = { { "direction", directionText(direction) }, { "allowsAudio", allowsAudio } },
        };
    });
    // Besides the direction, this marks that a navigation is under way: direction changes,
    // previews and cancels do nothing while it is empty, and an end falls back to a plain seek.
    keyboardNavigationDirection_ = direction;
    const auto presentationDirection = direction == KeyboardNavigationDirection::backward
        ? OrderedFramePresentation::Direction::backward
        : OrderedFramePresentation::Direction::forward;
    // A forward hold may leave the engine running only if the policy allows it, the user sees
    // playback, no decoder recovery is reloading and the engine drives the movement. A reading of
    // the engine's pause flag must also exist, which is what makes the dereference below valid.
    if (!AppPolicy::Playback::KeyboardNavigation::pausesForwardSeeksDuringPlayback()
        && direction == KeyboardNavigationDirection::forward
        && core_.userFacingState() == UserFacingPlaybackState::playing && !mediaLoadSequence_.coordinator().decoderRecoveryIsReloading()
        && projector_.internalPlaybackState().as<EngineDrivenPlaybackSession>() && components_.observationPublisher().lastObservedEnginePaused()) {
        const bool enginePaused = *components_.observationPublisher().lastObservedEnginePaused();
        // The engine's own last reading decides: a reading of not paused gives a running forward
        // seek and leaves the pause flag alone, while a reading of paused gives a paused preview
        // and sets the flag again.
        components_.positionOperations().beginInteractiveSession(enginePaused ? InteractivePositionExecution::pausedPreview
                                                                              : InteractivePositionExecution::runningForwardSeek);
        components_.positionOperations().changeInteractivePresentationDirection(presentationDirection);
        if (enginePaused) {
            pauseEngineForScrubbing();
        }
        return;
    }
    // The session is begun first because the presentation direction belongs to it. Every backward
    // hold ends up here, as does a forward hold from a pause.
    components_.positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    components_.positionOperations().changeInteractivePresentationDirection(presentationDirection);
    pauseEngineForScrubbing();
}

// A scrub that runs the engine forward cannot go backward or show frames on
// the way: it goes on as a paused preview.
void PlaybackPositionExecutor::restartRunningForwardScrubAsPaused()
{
    // Nothing happens without a session or when it already is a paused preview, so callers need
    // not test the execution first.
    const auto* scrub = components_.positionOperations().activeInteractive();
    if (!scrub || scrub->session.execution != InteractivePositionExecution::runningForwardSeek) {
        return;
    }
    components_.positionOperations().beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    pauseEngineForScrubbing();
}

void PlaybackPositionExecutor::changeKeyboardNavigationDirection(KeyboardNavigationDirection direction)
{
    // Repeated reports of the same direction, as key repeat may send them, stop here and neither
    // trace nor restart anything.
    if (!keyboardNavigationDirection_ || *keyboardNavigationDirection_ == direction) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.directionChanged", [&] {
        return PlaybackTraceEvent {
            .position = core_.state().position,
            .payload = { { "direction", directionText(direction) } },
        };
    });
    keyboardNavigationDirection_ = direction;
    // Only a turn to backward changes the execution. Turning forward again stays in the paused
    // preview and does not go back to a running forward seek.
    if (direction == KeyboardNavigationDirection::backward) {
        restartRunningForwardScrubAsPaused();
    }
}

void PlaybackPositionExecutor::previewKeyboardNavigation(double target, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    if (!keyboardNavigationDirection_ || !std::isfinite(target)) {
        return;
    }
    const double position = PlaybackPolicy::clampedSeek(target, core_.state().duration);
    // This has to precede the new target, so that the target goes to the paused session and not to
    // the running one being replaced.
    if (seekPolicy.allowsIntermediaryFrames) {
        restartRunningForwardScrubAsPaused();
    }
    // Every accepted preview advances the generation, which lets the trace tell apart previews
    // that ask for the same position.
    const auto generation = components_.mediaSession().previewGenerations().advance();
    const auto transportGeneration = components_.mediaSession().transport().transportGeneration().rawValue();
    PlaybackTrace::shared().record(PlaybackTraceCategory::seek, "navigation.previewTargetAccepted", [&] {
        return PlaybackTraceEvent {
            .generationID = generation.rawValue(),
            .position = position,
            .payload = { { "transportGeneration", transportGeneration } },
        };
    });
    // The frame order follows the direction passed with this preview. The stored navigation
    // direction is left as it is, and only changeKeyboardNavigationDirection updates it.
    replaceScrubPositionTarget(position, false,
        direction == KeyboardNavigationDirection::backward ? OrderedFramePresentation::Direction::backward
                                                           : OrderedFramePresentation::Direction::forward,
        seekPolicy);
}

void PlaybackPositionExecutor::endKeyboardNavigation(double position, bool resumePlayback,
    KeyboardNavigationRelease release)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.ended", [&] {
        return PlaybackTraceEvent {
            .position = core_.state().position,
            .requestedPosition = position,
            .payload = { { "resumePlayback", resumePlayback } },
        };
    });
    // A release with no navigation begun, for instance because there was no media at the key
    // press, acts as a plain seek. setPaused then changes what the user sees as well as the
    // transport.
    if (!keyboardNavigationDirection_) {
        seek(position, true);
        components_.pauseExecutor().setPaused(!resumePlayback);
        return;
    }
    // Cleared before the input is finished, so anything the finish calls back into already finds
    // the navigation over.
    keyboardNavigationDirection_.reset();
    // A continuous hold ends as continuous input, other releases as a committed scrub that is
    // reported through its own callback. Neither branch starts playback itself: that is left to
    // the settlement of the session.
    if (release == KeyboardNavigationRelease::continuousHold) {
        components_.positionOperations().finishInteractiveInput(position,
            ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
        if (resumePlayback) {
            components_.hardwareDecodingRestoration().schedule();
        }
    } else {
        finishCommittedScrubPosition(position, CommittedScrubPurpose::position());
    }
}

void PlaybackPositionExecutor::cancelKeyboardNavigation(bool resumePlayback)
{
    if (!keyboardNavigationDirection_) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "navigation.cancelled", [&] {
        return PlaybackTraceEvent { .position = core_.state().position, .payload = { { "resumePlayback", resumePlayback } } };
    });
    keyboardNavigationDirection_.reset();
    // Cancelling does not return to where the navigation began. The session finishes at the
    // position projected now.
    components_.positionOperations().finishInteractiveInput(navigationPosition(),
        ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
}

void PlaybackPositionExecutor::stepFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    // Sound alone has no frames to step through: the step is refused before
    // anything moves, and the playback goes on as it was.
    if (core_.state().isAudioOnly()) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.stepRefused", [&] {
            return PlaybackTraceEvent {
                .position = core_.state().position,
                .payload = { { "direction", direction == KeyboardNavigationDirection::forward ? "forward" : "backward" },
                    { "reason", "noVideo" } },
            };
        });
        return;
    }
    // Playback requested while steps are still pending would start once they are done. A further
    // step withdraws that request instead of queueing: with paused selected, the drain handler no
    // longer finds playback wanted.
    if (frameStepping_->hasPendingSteps() && core_.userFacingState() == UserFacingPlaybackState::playing) {
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        return;
    }
    // A source given by the caller is kept. Scrubbing is tested first because it is tracked apart
    // from the user-facing state and would otherwise be recorded as an ordinary pause or playback.
    if (!traceSource) {
        if (core_.isScrubbing()) {
            traceSource = PlaybackTracePrecisionSource::scrubbing;
        } else if (core_.userFacingState() == UserFacingPlaybackState::paused) {
            traceSource = PlaybackTracePrecisionSource::ordinaryPause;
        } else if (core_.userFacingState() == UserFacingPlaybackState::playing) {
            traceSource = PlaybackTracePrecisionSource::playing;
        } else {
            traceSource = PlaybackTracePrecisionSource::tracking;
        }
    }
    frameStepping_->stepToNeighbouringFrame(direction, traceSource);
}

// MARK: - The position operations' host

PlaybackTransportState PlaybackPositionExecutor::positionTransportState() const
{
    // The accessor makes the media session when it is missing, so even this reading can bring one
    // into being.
    return components_.mediaSession().transport().state();
}

MediaSessionID PlaybackPositionExecutor::positionMediaSessionID() const { return components_.mediaSession().id(); }

double PlaybackPositionExecutor::positionNavigationPosition() const { return navigationPosition(); }

double PlaybackPositionExecutor::navigationPosition() const
{
    // Relative seeks, cancelled navigation and operation updates all read this one projection, so
    // they agree on where the playback stands.
    return projector_.positionProjection(std::nullopt).position;
}

PlaybackTransportFamily PlaybackPositionExecutor::desiredTransportFamily() const
{
    return components_.mediaSession().transport().stableOrTargetMode().family();
}

void PlaybackPositionExecutor::positionOperationDidUpdate(const PositionOperationUpdate& update)
{
    auto& operations = components_.positionOperations();
    const auto logical = operations.logicalPosition();
    // An update counts only while it still describes the current operation and target. If an
    // update for 12 arrives after the target became 15, the logical positions differ and it is
    // dropped, so the published position does not jump back.
    if (operations.identity() != update.identity || !logical || *logical != update.logicalPosition) {
        return;
    }
    // The projected position is committed, not the one in the update, which served only to check
    // that the update is current.
    const double position = navigationPosition();
    core_.commitPosition(position, std::nullopt);
    core_.editState().position = position;
    core_.editState().isAtEnd = isAtEnd(position, core_.state().duration);
    components_.observationPublisher().publishState();
}

void PlaybackPositionExecutor::cancelFrameSteppingForPositionOperation()
{
    teardown_.yieldToPositionOperation();
}

void PlaybackPositionExecutor::takeGoalDirectedPositionPresentationOwnership()
{
    stablePause_->takeGoalDirectedPresentationOwnership();
}

// A handoff still in flight when a position operation begins would settle on
// its own terms: a pause whose settlement the operation took, which never
// completes, or whose correction replaces the operation; a start that moves
// away from it. The operation takes the transport over instead, paused, and
// its own settlement decides what follows.
void PlaybackPositionExecutor::requestPausedTransportForPositionOperation()
{
    auto& transport = components_.mediaSession().transport();
    // With a handoff in flight its effects are cancelled before the transport is settled as
    // paused, and no new request is made. Without one, an ordinary paused request goes out from
    // the current anchor, which applyTransportRequest reads itself when given none.
    if (transport.state().handoff()) {
        transport.cancelActiveHandoffEffects();
        transport.settlePositionInterruption(PlaybackTransportMode::paused());
        return;
    }
    components_.pauseExecutor().applyTransportRequest(PlaybackTransportMode::paused(), false, std::nullopt);
}

bool PlaybackPositionExecutor::beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    // A settlement already awaited for the same reason and position is left to run. The false
    // result tells the caller that this call began nothing.
    if (stablePause_->isAwaitingAnchor(reason, proposedPosition)) {
        return false;
    }
    components_.pauseExecutor().beginStableAnchorSettlement(reason, proposedPosition);
    return true;
}

void PlaybackPositionExecutor::cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    // Limited to a settlement with this reason and proposed position, whereas
    // cancelCurrentPositionStableAnchor names neither.
    stablePause_->invalidateAnchor({ reason }, proposedPosition);
}

void PlaybackPositionExecutor::cancelCurrentPositionStableAnchor()
{
    stablePause_->invalidateAnchor();
}

void PlaybackPositionExecutor::establishPositionStableAnchorIfPending(StablePlaybackAnchorSettlementReason reason,
    double proposedPosition, double position, std::optional<std::uint64_t> publicationSerial)
{
    // proposedPosition only finds the settlement, while position is where the anchor is set. A
    // seek proposed at 10 whose frame lies at 9.96 matches on 10 and anchors at 9.96. A settlement
    // withdrawn in the meantime finds no match and sets nothing.
    const auto pending = stablePause_->matchingAnchorSettlement(reason, proposedPosition);
    if (!pending) {
        return;
    }
    stablePause_->establishAnchor(*pending, position, publicationSerial,
        engineDrivenMovement_->pipelineLineageID(), std::nullopt);
}

// A scrub or seek has prepared its final frame while the user wants
// playback: the engine starts straight from it.
void PlaybackPositionExecutor::resumePlayingFromPreparedPosition(double position)
{
    if (!std::isfinite(position)) {
        return;
    }
    if (preparedPositionIsAtBoundary(position, core_.preferredSpeed())) {
        return;
    }
    // A start from exactly this position is already under way. Going on would tear it down and
    // begin it again.
    if (engineDrivenMovement_->startup().anchorPosition() == position) {
        return;
    }
    // From here to the dropped pipeline, whatever belongs to the pause or to an earlier movement
    // is cleared before the new start is set up. Done later, the same calls would take away the
    // start-up begun below.
    teardown_.cancelObsoletePauseSettlementForMovingTransport();
    stablePause_->invalidateAnchor();
    teardown_.stopAppDrivenMovement();
    engineDrivenMovement_->restorer().cancel();
    engineDrivenMovement_->resetStartup();
    engineDrivenMovement_->discardPreservedPipeline();
    teardown_.dropEnginePipeline();
    // Tracking that the engine can play also comes through here, with its rate already selected,
    // so the rate survives only while the user-facing state is tracking.
    if (core_.userFacingState() != UserFacingPlaybackState::tracking) {
        tracking_.end();
    }
    // A tracking rate that survived takes precedence: tracking at 2 starts at 2, while ordinary
    // playback with a preferred speed of 1.5 starts at 1.5.
    const double rate = tracking_.rate().value_or(core_.preferredSpeed());
    components_.mediaSession().transport().settlePositionInterruption(PlaybackTransportMode::primaryClock(rate));
    components_.engineStartup().beginPreparedScrub(position, rate);
    core_.commitPosition(position, engineDrivenMovement_->pipelineLineageID());
    core_.editState().position = position;
    core_.editState().trackingRate = tracking_.rate();
    core_.editState().direction = PlaybackDirection::forward;
    core_.editState().isPaused = false;
    core_.editState().isAtEnd = false;
    core_.setForcesPausedState(false);
    components_.observationPublisher().publishState();
    // The engine is released last, once the transport, the start-up and the published state all
    // describe playback from this position.
    engine_.setFlag("pause", false);
    components_.hardwareDecodingRestoration().schedule();
}

void PlaybackPositionExecutor::resumeTrackingFromPreparedPosition(double position, double rate)
{
    if (!std::isfinite(position) || !std::isfinite(rate)) {
        return;
    }
    // Tracking at no rate is a pause.
    if (rate == 0) {
        host_.pauseAtPreparedPosition(position);
        return;
    }
    // Tested before the rate is selected, so a request that ends as a pause leaves no new tracking
    // rate behind.
    if (preparedPositionIsAtBoundary(position, rate)) {
        return;
    }
    // Selected ahead of the branch below because resumePlayingFromPreparedPosition takes its rate
    // from tracking_.
    tracking_.select(rate);
    core_.editState().trackingRate = rate;
    core_.editState().direction = rate < 0 ? PlaybackDirection::backward : PlaybackDirection::forward;
    core_.editState().isPaused = false;
    core_.editState().isAtEnd = false;
    // engineSupports may be unset, in which case the app's own clock drives the tracking, as it
    // does for rates the engine does not support.
    if (tracking_.engineSupports && tracking_.engineSupports(rate)) {
        resumePlayingFromPreparedPosition(position);
        // Written again because the call above stores its own value in trackingRate.
        core_.editState().trackingRate = rate;
    } else {
        // The running session's clock starts again from the position (held
        // to the media) now; its retained frame is judged against the
        // position asked for and the next frame is requested.
        components_.appDrivenMovement()->logicalPositionChanged(position);
        components_.mediaSession().transport().requestPositionContinuation(PlaybackTransportMode::logicalClock(rate),
            { .position = position, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, true);
    }
    core_.commitPosition(position, std::nullopt);
    core_.editState().position = position;
    components_.observationPublisher().publishState();
}

// Movement toward the end it already stands at becomes a pause instead; so
// does playback from the last picture, which has no picture to go to.
bool PlaybackPositionExecutor::preparedPositionIsAtBoundary(double position, double rate)
{
    // At position 0 a rate of -1 is at the boundary and a rate of 1 is not, unless the last
    // picture is the one shown. A rate of 0 never is. An unknown frame rate is passed on as 0.
    const bool atBoundary = (rate < 0 && position <= 0)
        || (rate > 0
            && ShownPicturePosition::isInLastPicture(position, core_.state().framesPerSecond.value_or(0),
                core_.state().duration));
    // This is more than a test: it also pauses, in what the user sees and internally, so callers
    // must return on true and not call it merely to ask.
    if (atBoundary) {
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        components_.pauseExecutor().setPausedInternally(true);
    }
    return atBoundary;
}

void PlaybackPositionExecutor::positionOperationDidSettle(double position)
{
    // Sound alone brings no picture whose arrival could complete a decoder recovery, so the
    // settled position completes it.
    if (core_.state().isAudioOnly()) {
        mediaLoadSequence_.completeDecoderRecoveryIfNeeded("audioPositionSettled");
    }
    // The engine is released here only for tracking on its own clock. While an interactive
    // operation is open it stays as it is, since the scrub still decides where the playback goes.
    if (core_.state().isAudioOnly() && core_.userFacingState() == UserFacingPlaybackState::tracking
        && desiredTransportFamily() == PlaybackTransportFamily::primaryClock
        && !components_.positionOperations().hasInteractiveOperation()) {
        engine_.setFlag("pause", false);
    }
    // The handler is copied before it is called, so it stays valid even if the call replaces it.
    if (const auto settled = events_.onPositionOperationSettled()) {
        settled(position);
    }
}

void PlaybackPositionExecutor::committedScrubDidSettle(const CommittedScrubResult& result)
{
    if (core_.state().isAudioOnly()) {
        mediaLoadSequence_.completeDecoderRecoveryIfNeeded("audioPositionSettled");
    }
    if (const auto settled = events_.onCommittedScrubSettled()) {
        settled(result);
    }
}

void PlaybackPositionExecutor::approximateSeekDidResolve(const ApproximateSeekResolution& resolution)
{
    if (const auto resolved = events_.onApproximateSeekResolved()) {
        resolved(resolution);
    }
}

void PlaybackPositionExecutor::selectVideoTrack(std::int64_t trackID, const PositionOperationToken& token)
{
    // Observations under way are cancelled before the switch, so readings of the old track are not
    // taken for those of the new one.
    components_.observationPublisher().playbackObservations().cancel();
    // The lock both proves that the controller still exists and keeps it alive during the call,
    // which makes the captured this usable. Only a negative status, mpv's form of an error, is
    // acted on, and the token tells the operations which selection failed.
    engine_.commands().setProperty("vid", std::to_string(trackID), [weak = hostHold_, this, token](int status) {
        const auto host = weak.lock();
        if (host && status < 0) {
            components_.positionOperations().videoTrackSelectionFailed(token);
        }
    });
}

// The next reading carries the new track's size.
void PlaybackPositionExecutor::requestVideoTrackDimensions()
{
    // An earlier request could still answer with the old track's size, so it is cancelled before a
    // new reading is asked for.
    components_.observationPublisher().playbackObservations().cancel();
    components_.observationPublisher().requestPlaybackObservation(false);
}

void PlaybackPositionExecutor::positionOperationStateDidChange() { components_.observationPublisher().publishDiagnostics(); }

void PlaybackPositionExecutor::videoTrackFrameAccepted()
{
    if (const auto ready = events_.onVideoTrackFrameReady()) {
        ready();
    }
}

// MARK: - Pause corrections, answered by the pause they belong to

bool PlaybackPositionExecutor::positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const
{
    return components_.pauseExecutor().pauseCorrectionIsCurrent(identity);
}

void PlaybackPositionExecutor::positionPauseCorrectionSettled(const PauseOperationIdentity& identity,
    const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
{
    // The identity names the pause being corrected, and child the position operation that carried
    // out the correction.
    components_.pauseExecutor().pauseCorrectionSettled(identity, child, position, publicationSerial);
}

} // namespace orvan
