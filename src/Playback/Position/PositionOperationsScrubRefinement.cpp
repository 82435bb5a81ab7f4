// Every scrub request is answered twice: approximately first, then by the
// exact frame of its target, through a scrub-cache decode or an exact seek.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Progress = ScrubPublicationProgress;

} // namespace

// Sends one seek for the current scrub and hands its completion to commands_. Without commands_ it
// returns early and the completion is never called, so callers get no result from that path.
void PositionOperations::seekInteractivePosition(std::uint64_t generation, double target, bool accurate,
    MPVPlaybackCommanding::SeekCompletion completion)
{
    if (!commands_) {
        return;
    }
    const auto* scrub = activeInteractive();
    const bool running = scrub && scrub->session.execution == InteractivePositionExecution::runningForwardSeek;
    // The fourth argument is false only while the active scrub runs as a running forward seek. It
    // is true for other executions, and also when no scrub is active.
    commands_->seekWithEvidence(generation, target, accurate, !running, std::move(completion));
}

// Judges the approximate answer of a running scrub. An accepted position settles the scrub through
// completeRunningInteractive; a rejected or missing one leads to an exact seek for the same target
// under the same request ID.
void PositionOperations::runningInteractiveKeyframeCompleted(const MPVSeekResult& result,
    const PositionOperationToken& token, std::uint64_t requestID)
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    // Completions arrive later, so the scrub may have ended, changed token or moved on to another
    // request by now. The request ID must still be the one in flight, or a stale result would
    // settle the newer request.
    if (!host || !scrub || scrub->session.token != token || scrub->seekUpdates.inFlightRequestID != requestID
        || !scrub->seekUpdates.inFlightValue) {
        return;
    }
    const InteractiveSeekRequest request = *scrub->seekUpdates.inFlightValue;
    const auto evidence = result.evidence();
    const auto position = evidence ? evidence->settledEnginePosition : std::nullopt;
    // Acceptance weighs the reached position against the target and also the time spent since
    // beganAt. Evidence without a settled engine position counts as no answer, just like missing
    // evidence.
    if (!position
        || !ApproximateKeyframeAcceptance::accepts(*position, request.target, request.policy,
            scheduler_.now() - request.beganAt)) {
        refineInteractiveSeek(request.target, token, requestID, false);
        return;
    }
    completeRunningInteractive(*position, *evidence, token, requestID, request.target);
}

// Settles a running scrub, both for approximate and exact answers; approximateRequestedPosition
// tells them apart. It is set only on the approximate path, and then the host is also told how the
// requested and settled positions differ.
void PositionOperations::completeRunningInteractive(double position, const MPVDecoderFrameEvidence& evidence,
    const PositionOperationToken& token, std::uint64_t requestID, std::optional<double> approximateRequestedPosition)
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || scrub->session.token != token || scrub->seekUpdates.inFlightRequestID != requestID
        || !scrub->seekUpdates.inFlightValue) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    // An exact answer takes the target of the in-flight request and ignores the position argument.
    // For example, a request for 62.0 that lands approximately at 60.0 settles at 60.0, while its
    // exact answer settles at 62.0, in both cases unless the clamp to the duration changes it.
    const double reached = approximateRequestedPosition ? position : operation.seekUpdates.inFlightValue->target;
    const double settled = PlaybackPolicy::clampedSeek(reached, core_->state().duration);
    operation.session.latestTarget = settled;
    operation.session.publication = { Progress::Settled { settled, std::nullopt } };
    operation.prepared = PreparedPositionResult { settled, evidence };
    operation.seekUpdates.complete(requestID);
    const std::uint64_t lifecycle = operation.session.lifecycleIdentity;
    // The settled state must be stored before the position is published, since from here on other
    // code reads the stored operation and not this local copy, which has been moved away.
    storeInteractive(std::move(operation));
    publishCurrentPosition();
    // Publishing can lead to the scrub being ended or replaced. The lifecycle identity was saved
    // before the move so that neither the host callback nor the completion attempt acts on a
    // different scrub.
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    if (approximateRequestedPosition) {
        host->approximateSeekDidResolve({ *approximateRequestedPosition, settled });
    }
    attemptCommittedInteractiveCompletion();
}

// Starts the second, precise answer to a request. With forScrubPreview it is marked as a
// scrub-cache decode, otherwise as an exact seek; interactiveRefinementFinished later picks its
// branch from that stored mark.
void PositionOperations::refineInteractiveSeek(double target, const PositionOperationToken& token,
    std::uint64_t requestID, bool forScrubPreview)
{
    const auto* scrub = activeInteractive();
    if (!scrub || scrub->session.token != token) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    // A frame prepared for an earlier answer must not be taken for the result of this refinement.
    operation.prepared.reset();
    if (forScrubPreview) {
        operation.session.publication = { Progress::DecodingScrubPreview {} };
        if (operation.seekUpdates.inFlightValue) {
            InteractiveSeekRequest restarted = *operation.seekUpdates.inFlightValue;
            // The clock restarts with the decode, so time spent before it, such as the refinement
            // delay, no longer counts towards the age of the request.
            restarted.beganAt = scheduler_.now();
            operation.seekUpdates.replaceInFlightValue(restarted);
        }
    } else {
        operation.session.publication = { Progress::AwaitingExact {} };
    }
    // Stored before the seek is issued, because the completion reads the publication stage from
    // the stored operation. It is copied and not moved, as the retirement check below still needs
    // it.
    storeInteractive(operation);

    if (forScrubPreview) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, "scrubCache.decodeStarted", [&] {
            return PlaybackTraceEvent { .generationID = token.generation().rawValue(), .requestedPosition = target };
        });
    }
    // A scrub-preview decode retires where the cache jumps; any refinement
    // of a timeline press where the cache can retire press seeks.
    bool retirable = forScrubPreview && scrubCache_.supportsJumpPreview;
    if (const auto host = host_.lock(); !retirable && host && operation.seekUpdates.inFlightValue) {
        retirable = canRetireTimelinePress(operation, operation.seekUpdates.inFlightValue->policy);
    }
    auto completion = onMainThread([target, token, requestID](PositionOperations& operations,
                                       const MPVSeekResult& result) {
        operations.interactiveRefinementFinished(target, token, requestID, result);
    });
    // Both routes share one completion, so the result is handled alike whichever seek was used. If
    // commands_ is empty, the else branch is taken and seekInteractivePosition returns without
    // seeking.
    if (retirable && commands_) {
        commands_->seekRetirablePreview(token.generation().rawValue(), target, std::move(completion));
    } else {
        seekInteractivePosition(token.generation().rawValue(), target, true, std::move(completion));
    }
}

// Handles the end of a decode or exact seek. The branch depends on the publication stage at the
// time the result arrives, not on how the seek was started, so a decode whose input ended
// meanwhile can finish through the release branch.
void PositionOperations::interactiveRefinementFinished(double target, const PositionOperationToken& token,
    std::uint64_t requestID, const MPVSeekResult& result)
{
    const auto evidence = result.evidence();
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    const auto view = renderView_.lock();
    if (!host || !scrub || scrub->session.token != token || scrub->seekUpdates.inFlightRequestID != requestID) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    const auto owner = scrubOwner(token);
    auto& trace = PlaybackTrace::shared();
    const std::uint64_t generation = token.generation().rawValue();

    if (operation.session.publication.is<Progress::DecodingScrubPreview>()) {
        // A scrub-cache decode of the target has ended.
        operation.session.publication = { Progress::AwaitingExact {} };
        // Both pieces of view data are consumed before any branch returns. The retirement only
        // feeds the trace, but the keyframe also decides below whether this decode needs a further
        // refinement.
        if (const auto retirement = view ? view->consumeScrubGOPRetirement(owner, target) : std::nullopt) {
            trace.record(PlaybackTraceCategory::render, "scrubCache.gopSeekRetired", [&] {
                return PlaybackTraceEvent {
                    .generationID = generation,
                    .position = retirement->oldGoal,
                    .requestedPosition = retirement->newGoal,
                    .payload = { { "crossedKeyframe", retirement->keyframe } },
                };
            });
        }
        const auto keyframe = view ? view->consumeScrubDecodeKeyframe(owner, target) : std::nullopt;
        if (keyframe && std::isfinite(*keyframe)) {
            trace.record(PlaybackTraceCategory::render, "scrubCache.keyframeChosen", [&] {
                return PlaybackTraceEvent { .position = *keyframe, .requestedPosition = target };
            });
        }
        // While input continues, a newer target comes first, then a further refinement if a
        // keyframe was reported. Once input has ended, or when neither applies, the result goes to
        // the common end as the answer for its target.
        if (!operation.session.completion.inputHasEnded()) {
            if (const auto pending = operation.seekUpdates.pendingValue) {
                // The decode yields to the newer target.
                if (scrubCache_.supportsDecodeRetargeting) {
                    trace.record(PlaybackTraceCategory::render, "scrubCache.decodeYielded", [&] {
                        return PlaybackTraceEvent {
                            .position = evidence ? evidence->settledEnginePosition : std::nullopt,
                            .requestedPosition = pending->target,
                            .payload = { { "runTarget", target } },
                        };
                    });
                }
                const auto frameInterval = scrubCache_.supportsDecodePlanning
                    ? scrubCacheFrameInterval(operation, pending->policy)
                    : std::nullopt;
                // The cache is tried for the pending target, not for the one just decoded. Without
                // decode planning or a known frame interval this counts as a miss.
                const auto preview = frameInterval
                    ? drawCachedScrubPreview(operation, token, pending->target, *frameInterval, true, false)
                    : CachedScrubPreviewResult::miss();
                if (const auto& picture = preview.picture()) {
                    operation.session.publication = { Progress::CachedPreview { picture->serial } };
                } else {
                    // On a miss the finished request is closed so that the pending target can be
                    // sent. On a hit the request stays in flight and the stage carries the serial
                    // of the drawn picture.
                    operation.seekUpdates.complete(requestID);
                }
                storeInteractive(std::move(operation));
                sendNextInteractiveSeek();
                return;
            }
            if (keyframe && operation.seekUpdates.inFlightValue) {
                const auto policy = operation.seekUpdates.inFlightValue->policy;
                if (const auto frameInterval = scrubCacheFrameInterval(operation, policy)) {
                    // The result is ignored on purpose of flow: the refinement below goes ahead
                    // whether or not a cached picture could be drawn.
                    drawCachedScrubPreview(operation, token, target, *frameInterval, true, false);
                }
                // With jump preview, the refinement waits for a delay and then decodes again,
                // returning to this method under the same request ID. Without it, the exact seek
                // starts at once. In both cases the operation is stored first, because the next
                // step reads its state from there.
                if (scrubCache_.supportsJumpPreview) {
                    operation.session.publication = { Progress::AwaitingScrubRefinement {} };
                    storeInteractive(std::move(operation));
                    scheduleScrubRefinement(target, token, requestID);
                } else {
                    storeInteractive(std::move(operation));
                    refineInteractiveSeek(target, token, requestID, false);
                }
                return;
            }
        }
        // Stored as well as passed on, since a running scrub is settled from the stored operation
        // and not from the argument.
        storeInteractive(operation);
        completeInteractiveRefinement(std::move(operation), target, token, requestID, evidence);
        return;
    }

    if (operation.session.publication.is<Progress::FinishingScrubDecode>()) {
        // The decode released when the input ended.
        if (view) {
            view->clearScrubDecodeTarget(owner);
        }
        const double final = operation.session.finalTarget();
        operation.session.publication = { Progress::AwaitingExact {} };
        // The running decode may serve as the final answer only if it confirmed exactly the final
        // target; the comparison has no tolerance. With a final target of 75.0, a confirmed 75.0
        // is used directly, while a result for 74.5 leads to a new exact seek.
        if (result.kind() == MPVSeekResult::Kind::confirmedScrubGoal && evidence && evidence->target() == final) {
            trace.record(PlaybackTraceCategory::command, "scrubCache.releaseContinued", [&] {
                return PlaybackTraceEvent { .position = evidence->settledEnginePosition, .requestedPosition = final };
            });
            // The in-flight request may still hold an older target. Replacing and storing it first
            // matters because completeRunningInteractive takes its settled position from the
            // stored in-flight request.
            operation.seekUpdates.replaceInFlightValue(InteractiveSeekRequest::exact(final));
            storeInteractive(operation);
            completeInteractiveRefinement(std::move(operation), final, token, requestID, evidence);
            return;
        }
        trace.record(PlaybackTraceCategory::command, "scrubCache.releaseNeedsSeek",
            [&] { return PlaybackTraceEvent { .requestedPosition = final }; });
        // The old request is closed before the final target is submitted, and the store precedes
        // the send, so that the new seek starts from the updated queue.
        operation.seekUpdates.complete(requestID);
        operation.seekUpdates.submit(InteractiveSeekRequest::exact(final));
        storeInteractive(std::move(operation));
        sendNextInteractiveSeek();
        return;
    }
    completeInteractiveRefinement(std::move(operation), target, token, requestID, evidence);
}

// The common end of a refinement at position e: a running scrub settles
// there; a paused one prepares the exact frame and asks for its
// publication (video), or settles at once (audio).
void PositionOperations::completeInteractiveRefinement(InteractivePositionOperation operation, double target,
    const PositionOperationToken& token, std::uint64_t requestID,
    const std::optional<MPVDecoderFrameEvidence>& evidence)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    if (operation.session.execution == InteractivePositionExecution::runningForwardSeek) {
        if (evidence) {
            completeRunningInteractive(target, *evidence, token, requestID, std::nullopt);
        } else {
            // The request must be closed and stored before the failure check, which does nothing
            // while it still sees a request in flight.
            operation.seekUpdates.complete(requestID);
            storeInteractive(std::move(operation));
            recordInteractiveAcquisitionFailureIfIdle();
        }
        return;
    }
    const bool video = videoIsLoaded();
    if (!evidence) {
        operation.seekUpdates.complete(requestID);
        storeInteractive(std::move(operation));
    } else {
        operation.prepared = PreparedPositionResult { target, *evidence };
        const auto& inFlight = operation.seekUpdates.inFlightValue;
        // If playback is to go on after a continuous scrub and this is its final target, the frame
        // is not published separately; the prepared result goes straight to the movement
        // preparation.
        if (operation.session.completion.kind() == ScrubSessionCompletion::Kind::continuousInputEnded
            && core_->userFacingState() == UserFacingPlaybackState::playing
            && !requiresRecoveryFrame() && target == operation.session.finalTarget()) {
            operation.seekUpdates.complete(requestID);
            storeInteractive(std::move(operation));
            attemptInteractiveMovementPreparation();
        } else if (operation.seekUpdates.inFlightRequestID && inFlight
            && inFlight->policy.acquisition.videoTrackID()) {
            // A request that names a video track first needs the dimensions of that track. It
            // stays in flight while the host is asked for them.
            operation.session.publication = { Progress::AwaitingTrackDimensions {} };
            storeInteractive(std::move(operation));
            host->requestVideoTrackDimensions();
        } else if (video) {
            // The request is left in flight while the view is asked to publish the frame. The
            // token, target and exact stage tell which request the published frame belongs to.
            storeInteractive(std::move(operation));
            if (const auto view = renderView_.lock()) {
                view->publishCurrentFrame({ token, target, PositionPublicationStage::exact }, *evidence);
            }
        } else {
            operation.seekUpdates.complete(requestID);
            operation.session.publication = { Progress::Settled { target, std::nullopt } };
            storeInteractive(std::move(operation));
        }
    }
    // With video and evidence the next seek is not sent from here. Without video, or after a
    // failure, no frame publication is awaited and a pending target can go out now.
    if (!video || !evidence) {
        sendNextInteractiveSeek();
    }
    // Checked after the send, so that a pending target gets its turn first. A failure is recorded
    // only when nothing is in flight or pending.
    if (!evidence) {
        recordInteractiveAcquisitionFailureIfIdle();
    }
    attemptCommittedInteractiveCompletion();
    attemptInteractiveSettlement();
}

// Delays the next decode after a keyframe preview, so that a moving scrub can supply a newer
// target first. The conditions are tested when the timer fires: the same request must still be
// waiting, with input going on and no newer target pending.
void PositionOperations::scheduleScrubRefinement(double target, const PositionOperationToken& token,
    std::uint64_t requestID)
{
    scrubRefinement_ = scheduler_.after(AppPolicy::Playback::ScrubCache::keyframeRefinementDelay(),
        [this, target, token, requestID] {
            const auto* scrub = activeInteractive();
            if (!scrub || scrub->session.token != token
                || !scrub->session.publication.is<Progress::AwaitingScrubRefinement>()
                || scrub->session.completion.inputHasEnded() || scrub->seekUpdates.inFlightRequestID != requestID
                || scrub->seekUpdates.pendingValue) {
                return;
            }
            refineInteractiveSeek(target, token, requestID, true);
        });
}

// Marks the scrub as failed once no request is left that could still deliver a frame. While input
// continues only the stage changes, as a later target may succeed; after it has ended, the
// position is published and the engine paused.
void PositionOperations::recordInteractiveAcquisitionFailureIfIdle()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || scrub->seekUpdates.inFlightRequestID || scrub->seekUpdates.pendingValue) {
        return;
    }
    InteractivePositionOperation operation = *scrub;
    operation.session.publication = { Progress::FailedAcquisition {} };
    const bool inputHasEnded = operation.session.completion.inputHasEnded();
    storeInteractive(std::move(operation));
    if (inputHasEnded) {
        publishCurrentPosition();
        host->positionPauseEngine();
    }
}

// Allows a retirable seek only for a timeline press in a paused preview whose input is still going
// on. It also needs cache support, video without visible subtitles, and no recovery frame
// outstanding; if one condition fails, refineInteractiveSeek uses the ordinary exact seek.
bool PositionOperations::canRetireTimelinePress(const InteractivePositionOperation& operation,
    const ApproximateSeekPolicy& policy) const
{
    const PlaybackState state = core_->state();
    return scrubCache_.supportsPressSeekRetirement
        && policy.acquisition.kind() == ApproximateSeekPolicy::Acquisition::Kind::timelinePress
        && operation.session.execution == InteractivePositionExecution::pausedPreview
        && !operation.session.completion.inputHasEnded() && state.hasVideo() && !state.areSubtitlesVisible
        && !requiresRecoveryFrame();
}

} // namespace orvan
