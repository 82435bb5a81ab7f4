// The interactive seek pipeline: a scrub's pending target goes in flight
// one request at a time, is answered by the scrub cache or a keyframe seek,
// its frames are admitted and drawn, and a paused scrub settles on a stable
// pause at its target.
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Position/PositionOperations.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;
using Progress = ScrubPublicationProgress;
using PositionAdmissionContracts::PositionEvidence;

// Clears the request in flight, whatever its identifier.
void completeInFlight(InteractivePositionOperation& operation)
{
    if (const auto requestID = operation.seekUpdates.inFlightRequestID) {
        operation.seekUpdates.complete(*requestID);
    }
}

} // namespace

// Wraps a handler for an engine result so that it runs on the main thread. The weak lifetime is
// locked there and not when the result arrives, so a result that comes after this object has gone
// is dropped, and the object's lifetime is held while the handler runs.
MPVPlaybackCommanding::SeekCompletion PositionOperations::onMainThread(
    std::function<void(PositionOperations&, const MPVSeekResult&)> body)
{
    return [weak = std::weak_ptr<Lifetime>(lifetime_), body = std::move(body)](MPVSeekResult result) {
        MainThread::post([weak, body, result = std::move(result)] {
            if (const auto lifetime = weak.lock()) {
                body(*lifetime->owner, result);
            }
        });
    };
}

// Moves the pending target in flight under a new token, stores that state, passes on the hold on
// the picture, and then tries the answers in order: the scrub cache, a video track change, a
// keyframe seek. If submissions are not ready, the pending target simply stays queued.
void PositionOperations::sendNextInteractiveSeek()
{
    const auto host = host_.lock();
    if (!host || !nativeSubmissionsAreReady() || !activeInteractive()) {
        return;
    }
    InteractivePositionOperation operation = *activeInteractive();
    auto& queue = operation.seekUpdates;
    // A cached preview waiting for its draw holds back the next one.
    if (scrubCache_.supportsOrderedPreview && operation.session.ordering && operation.session.ordering->pendingDraw()
        && queue.pendingValue && scrubCacheFrameInterval(operation, queue.pendingValue->policy)) {
        return;
    }
    // If no identifier is available or the queue refuses to begin, the function returns with just
    // its local copy touched.
    const auto requestID = takeRequestID_ ? takeRequestID_() : std::nullopt;
    if (!requestID || !queue.beginNext(*requestID)) {
        return;
    }
    // acceptInteractiveKeyframeDestination later subtracts this time to learn how long the request
    // has run: begun at 12.0 and looked at when the clock reads 12.3, it is 0.3 old.
    queue.inFlightValue->beganAt = scheduler_.now();
    // The old token is kept because the hold on the picture belongs to its owner and has to be
    // handed to the new one.
    const auto previous = operation.session.token;
    const PositionOperationToken token = takeToken(host->positionMediaSessionID());
    operation.session.token = token;
    // A result prepared for the earlier request must not match frames of this one, so it goes
    // together with the old progress.
    operation.prepared.reset();
    operation.session.publication = { Progress::AwaitingKeyframe {} };
    // Read before the operation is moved into storage in the next line.
    const bool holds = videoIsLoaded() && operation.session.execution == InteractivePositionExecution::pausedPreview;
    // Stored before the hold is taken, since holdScrubPresentation reads the new token from the
    // active operation.
    storeInteractive(std::move(operation));
    if (holds) {
        holdScrubPresentation(previous, *host);
    }

    // Taking the hold calls out to the host and the view, so the scrub may have ended or gained a
    // newer token. In that case this request is no longer ours to send.
    const auto* current = activeInteractive();
    if (!current || current->session.token != token) {
        return;
    }
    // Copied afresh, because a failed transfer of the hold can have changed the stored ordering.
    InteractivePositionOperation sent = *current;
    const InteractiveSeekRequest request = *sent.seekUpdates.inFlightValue;
    if (sendCachedScrubPreview(sent, token, *requestID)) {
        return;
    }
    // The cache did not answer, so its fetching ahead is stopped before the engine is asked to
    // seek.
    if (const auto view = renderView_.lock()) {
        view->cancelCachedScrubPrefetch(scrubOwner(token));
    }
    // A request that brings a new video track skips the keyframe stage and goes straight to the
    // exact target.
    if (const auto trackID = request.policy.acquisition.videoTrackID()) {
        host->selectVideoTrack(*trackID, token);
        refineInteractiveSeek(request.target, token, *requestID, false);
        return;
    }
    // The token and request identifier travel with the seek, which lets the handler tell its own
    // answer from that of an earlier request.
    seekInteractivePosition(token.generation().rawValue(), request.target, false,
        onMainThread([token, id = *requestID, target = request.target](PositionOperations& operations,
                         const MPVSeekResult& result) {
            operations.interactiveKeyframeCompleted(token, id, target, result);
        }));
}

// The first request takes the picture on screen; later ones pass the hold
// on from token to token without letting the frame go.
void PositionOperations::holdScrubPresentation(const std::optional<PositionOperationToken>& previous,
    PositionOperationHost& host)
{
    const auto view = renderView_.lock();
    const auto* scrub = activeInteractive();
    if (!view || !scrub) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    // The caller has just stored an operation with a token, so the token can be read without a
    // test.
    const auto owner = scrubOwner(*operation.session.token);
    if (!previous) {
        host.takeGoalDirectedPositionPresentationOwnership();
        view->holdPresentation(owner);
        return;
    }
    auto& ordering = operation.session.ordering;
    // The serial of a kept frame is handed over with the hold so that the view can carry that
    // frame to the new owner as well.
    const auto retained = ordering && ordering->retainedCandidate()
        ? std::optional(ordering->retainedCandidate()->serial)
        : std::nullopt;
    // When the transfer fails a new hold is taken, and the ordering must forget the kept frame,
    // since it was not carried over.
    if (!view->transferPresentation(scrubOwner(*previous), owner, retained)) {
        view->holdPresentation(owner);
        if (ordering) {
            ordering->discardRetained();
        }
        storeInteractive(std::move(operation));
    }
    // Done after the transfer, so the shown picture has its new owner before the old token's
    // publications go.
    view->discardPositionPublications(*previous);
}

// True when the scrub cache answered the request (or took it over with a
// decode); false when a keyframe seek must answer it.
bool PositionOperations::sendCachedScrubPreview(InteractivePositionOperation& operation,
    const PositionOperationToken& token, std::uint64_t requestID)
{
    const InteractiveSeekRequest request = *operation.seekUpdates.inFlightValue;
    const auto frameInterval = scrubCacheFrameInterval(operation, request.policy);
    const auto view = renderView_.lock();
    // Nothing has been changed at this point, so the caller can go on with a keyframe seek.
    if (!frameInterval || !view) {
        return false;
    }
    const auto preview = drawCachedScrubPreview(operation, token, request.target, *frameInterval, false, false);
    switch (preview.kind()) {
    case CachedScrubPreviewResult::Kind::covered:
        // The shown picture already answers the target. No draw will follow to complete the
        // request, so it is completed at once.
        operation.seekUpdates.complete(requestID);
        operation.session.publication = { Progress::CachedPositionUnchanged {} };
        storeInteractive(std::move(operation));
        return true;
    case CachedScrubPreviewResult::Kind::frame:
        // The request stays in flight until this serial is drawn. If the picture has serial 7,
        // interactiveFrameDrawn completes the request on 7 and not on another serial.
        operation.session.publication = { Progress::CachedPreview { preview.picture()->serial } };
        storeInteractive(std::move(operation));
        return true;
    case CachedScrubPreviewResult::Kind::miss:
        break;
    }
    if (!scrubCache_.supportsOrderedPreview) {
        return false;
    }
    view->cancelCachedScrubPrefetch(scrubOwner(token));
    if (scrubCache_.supportsDecodePlanning) {
        // The result is not needed here: a picture that was found is recorded in the ordering and
        // shows up as the pending draw just below.
        drawCachedScrubPreview(operation, token, request.target, *frameInterval, true, false);
        const auto& ordering = operation.session.ordering;
        // The decode is planned from the picture the viewer will see next: the one waiting for its
        // draw, else the last drawn one, else the scrub's origin.
        double displayed = operation.session.logicalOrigin;
        if (ordering && ordering->pendingDraw()) {
            displayed = ordering->pendingDraw()->position();
        } else if (ordering) {
            displayed = ordering->lastDrawnPosition();
        }
        view->planScrubDecode(scrubOwner(token), request.target, displayed, *frameInterval,
            request.policy.maximumKeyframeError);
    }
    // The refinement receives just the target, token and identifier, so the changed ordering must
    // be stored before it starts.
    storeInteractive(std::move(operation));
    refineInteractiveSeek(request.target, token, requestID, true);
    return true;
}

// Handles the engine's answer to a keyframe seek. The token and the identifier must both still
// match, otherwise the answer belongs to an earlier request and is ignored.
void PositionOperations::interactiveKeyframeCompleted(const PositionOperationToken& token, std::uint64_t requestID,
    double target, const MPVSeekResult& result)
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || scrub->session.token != token || scrub->seekUpdates.inFlightRequestID != requestID) {
        return;
    }
    if (scrub->session.execution == InteractivePositionExecution::runningForwardSeek) {
        runningInteractiveKeyframeCompleted(result, token, requestID);
        return;
    }
    InteractivePositionOperation operation = *scrub;
    const auto evidence = result.evidence();
    if (evidence && videoIsLoaded()) {
        // The prepared result is stored before the frame is published, because
        // interactiveFramePublished compares the frame's ticket with it. The request stays in
        // flight until the frame is drawn or turned away.
        operation.prepared = PreparedPositionResult { target, *evidence };
        storeInteractive(std::move(operation));
        if (const auto view = renderView_.lock()) {
            view->publishCurrentFrame({ token, target, PositionPublicationStage::keyframe }, *evidence);
        }
        return;
    }
    // Audio has no keyframe to show; a failed keyframe seek is refined
    // unless a newer target has come meanwhile.
    if (evidence || !operation.seekUpdates.pendingValue) {
        refineInteractiveSeek(target, token, requestID, false);
        return;
    }
    operation.seekUpdates.complete(requestID);
    storeInteractive(std::move(operation));
    sendNextInteractiveSeek();
}

// Decides what becomes of a frame the view has published. It must fit the current scrub and carry
// the ticket of the prepared result; otherwise the view is told to drop it and the operation is
// left as it was.
void PositionOperations::interactiveFramePublished(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    const auto view = renderView_.lock();
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!scrub || !scrub->acceptsPublication(provenance) || !scrub->prepared
        || !(scrub->prepared->evidence.ticket == evidence.ticket)) {
        if (view) {
            view->discardFramePublication(serial, evidence);
        }
        return;
    }
    if (!view || !host) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    if (provenance.stage == PositionPublicationStage::keyframe) {
        // True also covers a frame the view refused to accept, so in both cases it must not be
        // presented a second time below.
        if (acceptInteractiveKeyframeDestination(operation, serial, provenance, *host)) {
            return;
        }
        const auto& queue = operation.seekUpdates;
        const auto& ordering = operation.session.ordering;
        // The newest target normally decides whether frames on the way may be shown. Under a fixed
        // direction the request in flight decides instead, even when another is pending.
        const auto& deciding = queue.pendingValue && !(ordering && ordering->direction()) ? queue.pendingValue
                                                                                          : queue.inFlightValue;
        // After the input has ended, a keyframe that was not accepted as the destination is not
        // shown. The request must still move on, which completeUnpresentedInteractivePublication
        // sees to.
        if (operation.session.completion.inputHasEnded() || !deciding || !deciding->policy.allowsIntermediaryFrames) {
            view->discardFramePublication(serial, evidence);
            completeUnpresentedInteractivePublication(operation, provenance);
            return;
        }
    }
    presentInteractiveFrame(operation, serial, provenance, evidence);
}

// A keyframe close enough to the target, soon enough, is the request's
// answer: the target moves to it and no exact frame is sought.
bool PositionOperations::acceptInteractiveKeyframeDestination(InteractivePositionOperation& operation,
    std::uint64_t serial, const PositionPublicationProvenance& provenance, PositionOperationHost& host)
{
    const auto view = renderView_.lock();
    const auto& inFlight = operation.seekUpdates.inFlightValue;
    if (!view || !operation.seekUpdates.inFlightRequestID || !inFlight) {
        return false;
    }
    // The test uses where the frame really lies. Without a sampled position the frame is left to
    // the ordinary path.
    const auto position = view->sampledPosition(serial, std::nullopt);
    if (!position) {
        return false;
    }
    const auto accepting = operation.requestAcceptingKeyframe(*position, scheduler_.now() - inFlight->beganAt);
    if (!accepting) {
        return false;
    }
    // The view no longer takes this frame. The changes below are skipped, and true keeps the
    // caller from presenting it.
    if (!view->acceptPositionPublication(scrubOwner(provenance.token), provenance, serial)) {
        return true;
    }
    if (operation.session.ordering) {
        operation.session.ordering->didPin({ serial, PositionEvidence::sampled(*position) });
    }
    operation.seekUpdates.discardPendingValue();
    // Target, progress and prepared position all move to the keyframe. If 61.0 was asked for and
    // the keyframe lies at 60.2, all three become 60.2, and the later exact comparisons with the
    // final target succeed.
    operation.session.latestTarget = *position;
    operation.session.publication = { Progress::AcceptedKeyframe { *position, serial } };
    if (operation.prepared) {
        operation.prepared->position = *position;
    }
    storeInteractive(std::move(operation));
    publishCurrentPosition();
    // Publishing the position can replace the scrub, so the host is told of the result only while
    // the token is unchanged.
    const auto* current = activeInteractive();
    if (current && current->session.token == provenance.token) {
        updateInteractivePausedSettlementForUserFacingState();
        host.approximateSeekDidResolve({ accepting->target, *position });
    }
    return true;
}

// Finds out where the frame lies and lets the ordering choose between showing, keeping and
// dropping it. The caller has already checked that the view exists.
void PositionOperations::presentInteractiveFrame(InteractivePositionOperation& operation, std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    const auto view = renderView_.lock();
    const auto owner = scrubOwner(provenance.token);
    // With no ordering there is no direction to respect, so a frame the view accepts is shown as
    // it comes.
    if (!operation.session.ordering) {
        if (view->acceptPositionPublication(owner, provenance, serial)) {
            interactiveFrameAccepted(operation, serial, provenance);
        }
        return;
    }
    auto& ordering = *operation.session.ordering;
    const auto& follow = ordering.ordering();
    const bool followsInput
        = follow.as<FramePresentationSession::FollowOrdering::ScrubStarting>()
        || follow.as<FramePresentationSession::FollowOrdering::ScrubFollowing>();
    std::optional<PositionEvidence> position;
    // While the order follows live input, even an exact frame is placed by its sampled position.
    // Once the input has ended, or the order does not follow it, an exact frame counts as lying on
    // its target.
    if (provenance.stage == PositionPublicationStage::exact
        && !(followsInput && !operation.session.completion.inputHasEnded())) {
        position = PositionEvidence::exactTarget(provenance.target);
    } else if (const auto sampled = view->sampledPosition(serial, std::nullopt)) {
        position = PositionEvidence::sampled(*sampled);
    } else if (evidence.settledEnginePosition) {
        position = PositionEvidence::sampled(*evidence.settledEnginePosition);
    }
    // A frame without a finite position cannot be put in order. It is dropped, and the request
    // moves on as if it had been answered without a picture.
    if (!position || !std::isfinite(position->position())) {
        view->discardFramePublication(serial, evidence);
        completeUnpresentedInteractivePublication(operation, provenance);
        return;
    }
    const PresentationFrame frame { serial, *position };
    switch (ordering.disposition(frame, operation.session.finalTarget(),
        operation.session.completion.presentationPhase(), std::nullopt)) {
    case FramePresentationSession::Disposition::present:
        // The ordering records the pin only after the view has accepted the frame, so that it does
        // not wait for a draw that will not come.
        if (view->acceptPositionPublication(owner, provenance, serial)) {
            ordering.didPin(frame);
            interactiveFrameAccepted(operation, serial, provenance);
        }
        return;
    case FramePresentationSession::Disposition::retain:
        // A kept frame will not be drawn now, so the pipeline goes on as it does for a dropped
        // one. The operation is stored first, with the kept frame in its ordering.
        if (view->retainPositionPublication(owner, provenance, serial)) {
            ordering.didRetain(frame);
            storeInteractive(operation);
            completeUnpresentedInteractivePublication(operation, provenance);
        }
        return;
    case FramePresentationSession::Disposition::discard:
        view->discardFramePublication(serial, evidence);
        completeUnpresentedInteractivePublication(operation, provenance);
        return;
    }
}

// Records which serial is now awaited on screen. The request stays in flight until
// interactiveFrameDrawn reports that serial; a native frame step changes nothing here.
void PositionOperations::interactiveFrameAccepted(InteractivePositionOperation& operation, std::uint64_t serial,
    const PositionPublicationProvenance& provenance)
{
    switch (provenance.stage) {
    case PositionPublicationStage::keyframe:
        operation.session.publication = { Progress::KeyframePublished { serial } };
        break;
    case PositionPublicationStage::exact:
        operation.session.publication = { Progress::ExactPublished { provenance.target, serial } };
        break;
    case PositionPublicationStage::nativeFrameStep:
        return;
    }
    const auto& queue = operation.seekUpdates;
    // Worked out before the operation is stored and the host is called, while the request in
    // flight can still be read from this copy.
    const bool acquiresTrack
        = queue.inFlightRequestID && queue.inFlightValue && queue.inFlightValue->policy.acquisition.videoTrackID();
    storeInteractive(operation);
    if (acquiresTrack && provenance.stage == PositionPublicationStage::exact) {
        // Settled once that first frame of the new track is drawn.
        if (const auto host = host_.lock()) {
            host->videoTrackFrameAccepted();
        }
        return;
    }
    attemptInteractiveSettlement();
}

// Takes the step that interactiveFrameDrawn would have taken. A frame that is not shown brings no
// draw report, so without this the request would stay in flight and hold up the queue.
void PositionOperations::completeUnpresentedInteractivePublication(InteractivePositionOperation& operation,
    const PositionPublicationProvenance& provenance)
{
    auto& queue = operation.seekUpdates;
    if (!queue.inFlightRequestID || !queue.inFlightValue || !operation.session.token) {
        return;
    }
    const std::uint64_t requestID = *queue.inFlightRequestID;
    const double target = queue.inFlightValue->target;
    const PositionOperationToken token = *operation.session.token;
    switch (provenance.stage) {
    case PositionPublicationStage::keyframe:
        // With no newer target the same request goes on to its exact frame. A pending target makes
        // that frame pointless, so the request is completed and the next one sent.
        if (!queue.pendingValue) {
            operation.session.publication = { Progress::AwaitingExact {} };
            storeInteractive(operation);
            refineInteractiveSeek(target, token, requestID, false);
        } else {
            queue.complete(requestID);
            storeInteractive(operation);
            sendNextInteractiveSeek();
        }
        return;
    case PositionPublicationStage::exact:
        // The request is completed and stored before the next is sent. The two attempts that
        // follow test for an idle queue themselves, so they do nothing if a new request has just
        // gone out.
        queue.complete(requestID);
        storeInteractive(operation);
        sendNextInteractiveSeek();
        attemptCommittedInteractiveCompletion();
        attemptInteractiveSettlement();
        return;
    case PositionPublicationStage::nativeFrameStep:
        return;
    }
}

// Drives the pipeline on from each draw. The serial is matched with the progress to tell whether
// the awaited picture arrived: a cached preview completes its request, a keyframe leads to the
// exact frame or to a newer target, and a final picture settles the scrub.
void PositionOperations::interactiveFrameDrawn(std::uint64_t serial)
{
    const auto* scrub = activeInteractive();
    if (!scrub) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    if (operation.session.ordering) {
        // The draw is recorded first, since a kept frame can be pinned only when no other frame is
        // waiting for its draw.
        operation.session.ordering->frameDrawn(serial, operation.session.finalTarget());
        presentRetainedInteractiveCandidateIfEligible(operation);
        storeInteractive(operation);
    }
    auto& queue = operation.seekUpdates;
    auto& publication = operation.session.publication;
    if (const auto* cached = std::get_if<Progress::CachedPreview>(&publication.value);
        cached && cached->serial == serial && queue.inFlightRequestID) {
        completeInFlight(operation);
        storeInteractive(std::move(operation));
        sendNextInteractiveSeek();
        return;
    }
    if (const auto* keyframe = std::get_if<Progress::KeyframePublished>(&publication.value); keyframe
        && keyframe->serial == serial && queue.inFlightRequestID && queue.inFlightValue && operation.session.token) {
        if (!queue.pendingValue) {
            // Identifier, target and token are copied out before the operation is moved into
            // storage, as the refinement needs them afterwards.
            const std::uint64_t requestID = *queue.inFlightRequestID;
            const double target = queue.inFlightValue->target;
            const PositionOperationToken token = *operation.session.token;
            publication = { Progress::AwaitingExact {} };
            storeInteractive(std::move(operation));
            refineInteractiveSeek(target, token, requestID, false);
        } else {
            completeInFlight(operation);
            storeInteractive(std::move(operation));
            sendNextInteractiveSeek();
        }
        return;
    }
    const auto* exact = std::get_if<Progress::ExactPublished>(&publication.value);
    const auto* accepted = std::get_if<Progress::AcceptedKeyframe>(&publication.value);
    if ((exact && exact->serial == serial) || (accepted && accepted->serial == serial)) {
        // The position is read first, because the next assignment to the progress overwrites the
        // value that both pointers refer to.
        const double position = exact ? exact->position : accepted->position;
        const bool keyframe = accepted != nullptr;
        publication = { Progress::Settled { position, serial } };
        completeInFlight(operation);
        storeInteractive(std::move(operation));
        sendNextInteractiveSeek();
        // An accepted keyframe moved the prepared position onto the target, so playback may be
        // able to resume from it directly.
        if (keyframe) {
            attemptInteractiveMovementPreparation();
        }
        // The first attempt serves a state that is not paused and the second a paused one, so both
        // can be called without asking which applies.
        attemptCommittedInteractiveCompletion();
        attemptInteractiveSettlement();
        return;
    }
    if (scrubCache_.supportsOrderedPreview) {
        sendNextInteractiveSeek(); // a request held back for this draw
    }
}

// The pause counts as established only when the state is paused, the settled picture lies exactly
// on the target, the queue is idle and the host holds a stable anchor there. One missing part
// makes it false.
bool PositionOperations::interactiveStablePauseIsEstablished(const InteractivePositionOperation& operation) const
{
    const auto host = host_.lock();
    if (!host || core_->userFacingState() != UserFacingPlaybackState::paused) {
        return false;
    }
    const double target = operation.session.finalTarget();
    const auto presentation = operation.session.publication.settledPresentation();
    return presentation && presentation->position == target && operation.isIdle()
        && hasStablePausedAnchor(target, *host);
}

// Settles a paused scrub once two separate things are known: the picture for the target has been
// presented, and the engine has reported a stable position. It is called from several places and
// returns quietly until both are there.
void PositionOperations::attemptInteractiveSettlement()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || core_->userFacingState() != UserFacingPlaybackState::paused
        || interactiveStablePauseIsEstablished(*scrub)) {
        return;
    }
    const ScrubPositionSession& session = scrub->session;
    const double target = session.finalTarget();
    const auto presentation = session.publication.settledPresentation();
    const auto& stable = scrub->pausedEngineSettlement.stablePosition();
    const bool video = videoIsLoaded();
    // Video also needs the serial of the settled picture; audio has none and may settle without
    // it.
    if (!presentation || presentation->position != target || !scrub->isIdle() || !stable || !std::isfinite(*stable)
        || (video && !presentation->serial)) {
        return;
    }
    // Serial and identity are copied because the host calls below can replace the operation behind
    // the scrub pointer and the session reference.
    const auto serial = presentation->serial;
    const std::uint64_t lifecycle = session.lifecycleIdentity;
    // The anchor is set up before the host hears that the position has settled, and the stable
    // pause is completed last. Each call may end the scrub, so its identity is checked in between.
    host->establishPositionStableAnchorIfPending(Reason::scrubbing, target, target, serial);
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    host->positionOperationDidSettle(target);
    if (operationMatchesInteractive(lifecycle) && core_->userFacingState() == UserFacingPlaybackState::paused) {
        host->completeStablePausedScrub(target);
    }
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    // Taken afresh after the host calls, which may have altered the stored operation while keeping
    // its identity.
    InteractivePositionOperation operation = *activeInteractive();
    const bool inputHasEnded = operation.session.completion.inputHasEnded();
    // A retained candidate keeps the token and the hold, so that it can
    // still be shown when the input comes back to it.
    const bool keepsCandidate
        = !inputHasEnded && operation.session.ordering && operation.session.ordering->retainedCandidate();
    if (!keepsCandidate && video && operation.session.token) {
        if (const auto view = renderView_.lock()) {
            view->releaseFramePresentation(scrubOwner(*operation.session.token), false);
        }
    }
    if (inputHasEnded) {
        // The purpose is copied out and the operation cleared before the host is told, so a new
        // operation started in reply survives.
        const CommittedScrubPurpose purpose = *operation.session.completion.purpose();
        setActiveOperation(std::nullopt);
        host->committedScrubDidSettle({ purpose, target });
        return;
    }
    // The input is still going on, merely at rest. The scrub stays active with an empty queue, and
    // old settlement evidence is cleared so that the next pause must prove itself again.
    operation.seekUpdates.cancel();
    operation.pausedEngineSettlement = {};
    if (!keepsCandidate) {
        // Without a token the next request finds no previous owner and takes a new hold, which
        // fits the release made above.
        operation.session.token.reset();
    }
    operation.session.publication = { Progress::Settled { target, serial } };
    storeInteractive(std::move(operation));
}

} // namespace orvan
