// The life of an interactive scrub: how it begins, takes targets, turns
// from running to paused, follows the user-facing state and is cancelled.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;
using Acquisition = ApproximateSeekPolicy::Acquisition;

} // namespace

// Starts a scrub that has neither a target nor a token yet. The previous scrub's ordering is
// copied out first, because cancelInteractive clears the operation that holds it and its last
// drawn serial is still needed below. When the host is gone, nothing is cancelled and no scrub
// begins.
void PositionOperations::beginInteractiveSession(InteractivePositionExecution execution)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    // Read before the cancellations below, while the operation being replaced is still active.
    const double origin = host->positionNavigationPosition();
    std::optional<FramePresentationSession> previousOrdering;
    if (const auto* previous = activeInteractive()) {
        previousOrdering = previous->session.ordering;
    }
    host->cancelFrameSteppingForPositionOperation();
    cancelActiveSeek();
    cancelInteractive();
    const PositionOperationGeneration generation = takeGeneration();

    // The frame on screen is the scrub's displayed origin.
    const auto view = renderView_.lock();
    const bool video = videoIsLoaded();
    std::optional<std::uint64_t> drawnSerial;
    if (video && view) {
        drawnSerial = view->traceSnapshot().drawnPublicationSerial;
    }
    double drawnPosition = origin;
    if (video) {
        // If the frame on screen is the last one the previous scrub drew, the position recorded
        // for it is reused instead of being sampled. With serial 41 recorded at 12.48 and 41
        // reported by the view, the scrub starts from 12.48. If the view reports 42, it is asked
        // for a sample, and the logical origin serves when it has none.
        if (previousOrdering && previousOrdering->lastDrawnSerial() && drawnSerial
            && *previousOrdering->lastDrawnSerial() == *drawnSerial) {
            drawnPosition = previousOrdering->lastDrawnPosition();
        } else if (view) {
            drawnPosition = view->sampledPosition(drawnSerial, std::nullopt).value_or(origin);
        }
    }

    InteractivePositionOperation operation;
    // Identifies the scrub until its first request brings a token; cancelInteractive falls back to
    // it in its trace.
    operation.session.lifecycleIdentity = generation.rawValue();
    operation.session.execution = execution;
    operation.session.logicalOrigin = origin;
    operation.session.publication = { ScrubPublicationProgress::DisplayedOrigin { drawnPosition, drawnSerial } };
    operation.session.ordering
        = FramePresentationSession(FramePresentationSession::FollowOrdering::adaptive(), drawnPosition, drawnSerial);
    storeInteractive(std::move(operation));
}

// Works on a copy of the active operation and stores it once, near the end. An early return
// therefore leaves the scrub as it was, including any ordering change made on the copy.
void PositionOperations::replaceInteractiveTarget(double target, bool evenIfDisplayed,
    std::optional<Direction> presentationDirection, const ApproximateSeekPolicy& seekPolicy)
{
    const auto host = host_.lock();
    // A target that is not a number is no place to go.
    if (!host || !std::isfinite(target)) {
        return;
    }
    // With no scrub to steer, the target becomes an ordinary accurate seek; the policy and the
    // direction are dropped, and seek does its own clamping.
    if (!activeInteractive()) {
        seek(target, true);
        return;
    }
    // The engine reads a time before the start as the start, and the frame
    // it shows would never match the target.
    target = PlaybackPolicy::clampedSeek(target, core_->state().duration);
    InteractivePositionOperation operation = *activeInteractive();
    ScrubPositionSession& session = operation.session;
    const bool paused = session.execution == InteractivePositionExecution::pausedPreview;

    // Stays false for a running forward seek, since only a paused preview reorders its frames by
    // direction.
    bool orderingChanged = false;
    if (paused) {
        if (seekPolicy.acquisition.followsDirection() && presentationDirection) {
            orderingChanged = updateScrubOrdering(operation, *presentationDirection,
                seekPolicy.acquisition.kind() == Acquisition::Kind::orderedWithInitialAcquisition);
        } else {
            orderingChanged = rebaseInteractiveOrderingIfNeeded(operation, presentationDirection);
        }
    }
    // A repeated target is dropped unless the ordering changed. Sending 30.0 twice in the same
    // direction does nothing the second time, but after a change of direction the same 30.0 is
    // submitted again under the new ordering.
    if (!orderingChanged && session.latestTarget == target) {
        return;
    }
    // The first target of a scrub is ignored when it is what is displayed.
    if (!evenIfDisplayed && !session.latestTarget && target == session.logicalOrigin) {
        return;
    }

    session.latestTarget = target;
    if (session.ordering) {
        session.ordering->targetChanged(target);
    }
    // This only hands the request to the queue. Sending is left to the last call of the method,
    // when the updated operation has been stored.
    operation.seekUpdates.submit(InteractiveSeekRequest { target, seekPolicy, 0 });
    // A scheduled refinement gives way at once to the new target.
    if (session.publication.is<ScrubPublicationProgress::AwaitingScrubRefinement>()
        && operation.seekUpdates.inFlightRequestID) {
        // The id and the value are cleared as a pair, because other methods take a request as in
        // flight only when both are present.
        operation.seekUpdates.inFlightRequestID.reset();
        operation.seekUpdates.inFlightValue.reset();
    }
    // Without a frame interval, a press in flight is not superseded here and a running decode is
    // not retargeted.
    const auto frameInterval = scrubCacheFrameInterval(operation, seekPolicy);
    if (frameInterval && supersedesPressSeek(operation, seekPolicy)) {
        // supersedesPressSeek returns true only when the value exists, so the dereference holds.
        // The reference points into the queue, so the trace must be recorded before the reset
        // below.
        const auto& inFlight = *operation.seekUpdates.inFlightValue;
        PlaybackTrace::shared().record(PlaybackTraceCategory::command, "scrubCache.pressSeekSuperseded", [&] {
            return PlaybackTraceEvent {
                .generationID = session.token ? std::optional(session.token->generation().rawValue()) : std::nullopt,
                .position = inFlight.target,
                .requestedPosition = target,
            };
        });
        // The abandoned press gives up its generation, its place in the queue and its prepared
        // frame together, so that none of them is taken for part of the new target.
        takeGeneration();
        operation.seekUpdates.inFlightRequestID.reset();
        operation.seekUpdates.inFlightValue.reset();
        operation.prepared.reset();
    }
    presentRetainedInteractiveCandidateIfEligible(operation);
    if (frameInterval) {
        retargetScrubDecode(operation, target, seekPolicy, *frameInterval);
    }
    // The copy has to be stored before the calls that follow: they take no operation and work from
    // the stored one.
    storeInteractive(std::move(operation));
    updateInteractivePausedSettlementForUserFacingState();
    publishCurrentPosition();
    sendNextInteractiveSeek();
}

// Decides from the request in flight, not from the new one. A keyboard press can be given up while
// its keyframe or its exact frame is awaited, provided the cache supports revocable seeks. Another
// kind of request can be given up only while its exact frame is awaited, and then
// canRetireTimelinePress decides. At every other stage the request keeps running.
bool PositionOperations::supersedesPressSeek(const InteractivePositionOperation& operation,
    const ApproximateSeekPolicy&) const
{
    const auto& queue = operation.seekUpdates;
    if (!queue.inFlightRequestID || !queue.inFlightValue) {
        return false;
    }
    const ApproximateSeekPolicy& inFlight = queue.inFlightValue->policy;
    const bool keyboardPress = inFlight.acquisition.kind() == Acquisition::Kind::keyboardPress;
    const auto& publication = operation.session.publication;
    if (publication.is<ScrubPublicationProgress::AwaitingKeyframe>()) {
        return keyboardPress && scrubCache_.supportsRevocableSeeks;
    }
    if (publication.is<ScrubPublicationProgress::AwaitingExact>()) {
        return keyboardPress ? scrubCache_.supportsRevocableSeeks : canRetireTimelinePress(operation, inFlight);
    }
    return false;
}

// A running scrub-cache decode is steered to the new target; it may restart
// only when the cache has nothing of the target, no preview waits to be
// drawn, and the decode has run long enough to be worth abandoning.
void PositionOperations::retargetScrubDecode(InteractivePositionOperation& operation, double target,
    const ApproximateSeekPolicy& policy, double frameInterval)
{
    // A reference into the operation, so it also shows what drawCachedScrubPreview changes there.
    const auto& session = operation.session;
    const auto& queue = operation.seekUpdates;
    if (!session.publication.is<ScrubPublicationProgress::DecodingScrubPreview>() || !session.token
        || !queue.inFlightRequestID || !queue.inFlightValue) {
        return;
    }
    const auto view = renderView_.lock();
    if (!view) {
        return;
    }
    // Read before the preview is drawn, because that call works on the same operation and may
    // change its ordering. Read afterwards, a draw started just now could pass for one that was
    // already waiting.
    const bool hadPendingDraw = session.ordering && session.ordering->pendingDraw();
    const auto preview = drawCachedScrubPreview(operation, *session.token, target, frameInterval, true, false);
    const InteractiveSeekRequest running = *operation.seekUpdates.inFlightValue;
    // The run time is the clock minus the start of the request: begun at 10.0 with the clock at
    // 10.3, it counts as 0.3 and must reach the configured minimum. A younger decode is still
    // given the new target, but without leave to restart.
    const bool allowsRestart = !hadPendingDraw && preview.kind() == CachedScrubPreviewResult::Kind::miss
        && scheduler_.now() - running.beganAt >= AppPolicy::Playback::ScrubCache::minimumRunBeforeSupersession();
    const double displayed
        = operation.session.ordering ? operation.session.ordering->lastDrawnPosition() : session.logicalOrigin;
    view->updateScrubDecodeTarget(FramePresentationHoldOwner::scrubbing(*operation.session.token), running.target,
        target, displayed, frameInterval, policy.maximumKeyframeError, allowsRestart);
}

// Changes the ordering of a paused preview without touching its target or its queue. No request is
// submitted here, so whether the ordering really changed makes no difference.
void PositionOperations::changeInteractivePresentationDirection(std::optional<Direction> direction)
{
    auto* scrub = interactiveOperation();
    if (!scrub || scrub->session.execution != InteractivePositionExecution::pausedPreview) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    rebaseInteractiveOrderingIfNeeded(operation, direction);
    storeInteractive(std::move(operation));
}

// Ends the active scrub without settling it. The session is copied because clearing the active
// operation destroys the original, while the trace at the end still needs its token and target.
// Without a token no request was sent, so the view is left alone.
void PositionOperations::cancelInteractive()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub) {
        return;
    }
    const ScrubPositionSession session = scrub->session;
    takeGeneration();
    const auto view = renderView_.lock();
    if (videoIsLoaded() && session.token && view) {
        // Decode target, prefetch and hold are all addressed through this owner, so it must be
        // built from the token they were made with. The hold is released last, when the scrub's
        // decode target, prefetch and publications are gone.
        const auto owner = FramePresentationHoldOwner::scrubbing(*session.token);
        if (session.publication.hasNativeScrubDecode()) {
            view->clearScrubDecodeTarget(owner);
        }
        view->cancelCachedScrubPrefetch(owner);
        view->discardPositionPublications(*session.token);
        view->releaseFramePresentation(owner, false);
    }
    host->cancelPositionStableAnchorSettlement(Reason::scrubbing, std::nullopt);
    setActiveOperation(std::nullopt);
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.scrubOperationSuperseded", [&] {
        return PlaybackTraceEvent {
            .generationID = session.token ? session.token->generation().rawValue() : session.lifecycleIdentity,
            .position = host->positionNavigationPosition(),
            .requestedPosition = session.latestTarget,
        };
    });
}

// Ends the scrub as a held input, so settlesFinalCursor() becomes true and the final position
// settles it, with a plain position as its purpose.
void PositionOperations::finishInteractiveAsPaused(double position)
{
    finishInteractiveInput(position, ScrubSessionCompletion::continuousInputEnded(CommittedScrubPurpose::position()));
}

// Ends the input exactly as the paused finish does; a change to that method changes this one too.
void PositionOperations::finishInteractiveForPlaying(double position) { finishInteractiveAsPaused(position); }

// Here settlesFinalCursor() stays false, which is what sets a committed finish apart from a
// continuous one; inputHasEnded() is true for both.
void PositionOperations::finishCommittedInteractive(double position, CommittedScrubPurpose purpose)
{
    finishInteractiveInput(position, ScrubSessionCompletion::committedInputEnded(purpose));
}

// Same completion kind as finishInteractiveAsPaused, but the caller chooses the purpose.
void PositionOperations::finishContinuousInteractive(double position, CommittedScrubPurpose purpose)
{
    finishInteractiveInput(position, ScrubSessionCompletion::continuousInputEnded(purpose));
}

// Replaces the running scrub with a new paused one rather than switching its mode. The target and
// the completion are copied first, since beginInteractiveSession cancels the scrub that holds
// them. A scrub heading for 42.0 whose input has ended becomes a paused scrub with an exact
// request for 42.0, still marked as ended.
void PositionOperations::convertRunningInteractiveToPaused()
{
    const auto* scrub = activeInteractive();
    const auto host = host_.lock();
    if (!scrub || !host || scrub->session.execution != InteractivePositionExecution::runningForwardSeek) {
        return;
    }
    const auto target = scrub->session.latestTarget;
    const ScrubSessionCompletion completion = scrub->session.completion;
    beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    // A paused preview works over a paused engine, so the engine is paused before the target is
    // submitted. The target is then forced through even if displayed: as the first of a new
    // session, it would otherwise be dropped when it equals the origin.
    host->positionPauseEngine();
    if (target) {
        replaceInteractiveTarget(*target, true, std::nullopt, ApproximateSeekPolicy::exactWithoutIntermediaryFrames());
    }
    // Looked up again because the calls above store their own versions of the operation. The
    // completion is restored even when there was no target to resubmit.
    if (auto* paused = interactiveOperation()) {
        InteractivePositionOperation operation = *paused;
        operation.session.completion = completion;
        storeInteractive(std::move(operation));
    }
}

// Brings the scrub's paused settlement in line with the user-facing state, and may be called
// repeatedly. Once a stable pause is established, further calls while paused change nothing.
void PositionOperations::updateInteractivePausedSettlementForUserFacingState()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    if (core_->userFacingState() != UserFacingPlaybackState::paused) {
        // A scrub that is no longer paused needs no stable engine position, so that wait is
        // dropped and the steps that can go on without it are tried at once.
        operation.pausedEngineSettlement = {};
        storeInteractive(std::move(operation));
        host->cancelPositionStableAnchorSettlement(Reason::scrubbing, std::nullopt);
        attemptInteractiveMovementPreparation();
        publishPreparedFinalFrameIfNeeded();
        attemptCommittedInteractiveCompletion();
        return;
    }
    if (interactiveStablePauseIsEstablished(operation)) {
        return;
    }
    // When the host returns false, the settlement state is kept, so a repeated call does not throw
    // away what has been gathered. The attempt below runs in both cases.
    if (host->beginPositionStableAnchorSettlement(Reason::scrubbing, operation.session.finalTarget())) {
        operation.pausedEngineSettlement = {};
        operation.pausedEngineSettlement.begin();
        storeInteractive(std::move(operation));
    }
    attemptInteractiveSettlement();
}

// Turns the in-flight request into an exact one without a new submission: its id and target stay,
// only the policy changes. A token other than the scrub's current one, or a policy that names no
// video track, is ignored.
void PositionOperations::videoTrackSelectionFailed(const PositionOperationToken& token)
{
    auto* scrub = interactiveOperation();
    if (!scrub || scrub->session.token != token || !scrub->seekUpdates.inFlightRequestID
        || !scrub->seekUpdates.inFlightValue || !scrub->seekUpdates.inFlightValue->policy.acquisition.videoTrackID()) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    operation.seekUpdates.inFlightValue->policy = ApproximateSeekPolicy::exactWithoutIntermediaryFrames();
    storeInteractive(std::move(operation));
}

// Resumes a scrub whose frame is prepared but which waits for the size of a newly selected track.
// The selected track must be the requested one: if the request names track 2 while the state still
// reports track 1, the scrub goes on waiting.
void PositionOperations::videoTrackDimensionsObserved()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    const auto view = renderView_.lock();
    if (!host || !scrub || !view) {
        return;
    }
    const auto& session = scrub->session;
    const auto& inFlight = scrub->seekUpdates.inFlightValue;
    const auto trackID = inFlight ? inFlight->policy.acquisition.videoTrackID() : std::nullopt;
    const PlaybackState state = core_->state();
    if (!session.publication.is<ScrubPublicationProgress::AwaitingTrackDimensions>() || !session.token
        || !scrub->prepared || !trackID || !state.videoSize || state.selectedVideoTrackID != trackID) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    // Moved on before the frame is published, so the publication finds the scrub awaiting its
    // exact frame and a second notice of the dimensions is ignored.
    operation.session.publication = { ScrubPublicationProgress::AwaitingExact {} };
    const PositionPublicationProvenance provenance { *session.token, session.finalTarget(),
        PositionPublicationStage::exact };
    // Copied out, like the provenance above, because the operation is moved away on the next line.
    const MPVDecoderFrameEvidence evidence = operation.prepared->evidence;
    storeInteractive(std::move(operation));
    view->publishCurrentFrame(provenance, evidence);
}

// Draws from the cache again for the current target while a decode is running, without submitting
// a request. The frame interval comes from the policy of the queue's latest request.
void PositionOperations::refreshInteractiveScrubPreview()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || !scrubCache_.supportsScrubPreviewRefresh
        || !scrub->session.publication.is<ScrubPublicationProgress::DecodingScrubPreview>() || !scrub->session.token) {
        return;
    }
    const auto request = scrub->seekUpdates.latestValue();
    if (!request) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    const auto frameInterval = scrubCacheFrameInterval(operation, request->policy);
    if (!frameInterval) {
        return;
    }
    const PositionOperationToken token = *operation.session.token;
    const auto preview
        = drawCachedScrubPreview(operation, token, operation.session.finalTarget(), *frameInterval, true, true);
    // Without a picture the copy is discarded and the stored scrub stays as it was.
    if (preview.picture()) {
        storeInteractive(std::move(operation));
    }
}

} // namespace orvan
