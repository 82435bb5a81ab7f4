// The end of a scrub's input: it lands on its exact final frame and hands
// over to a stable pause, to playback, or to the host with its result.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Progress = ScrubPublicationProgress;
using Reason = StablePlaybackAnchorSettlementReason;

} // namespace

// Works out the final target, decides whether a new exact request is needed, stores the changed
// operation once, and then runs the steps that may finish the scrub. Without a host or a running
// scrub, the call becomes an ordinary accurate seek.
void PositionOperations::finishInteractiveInput(double position, const ScrubSessionCompletion& completion)
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub) {
        seek(position, true);
        return;
    }
    // All changes go into this copy and take effect at storeInteractive, so the active operation
    // is not seen half changed.
    InteractivePositionOperation operation = *scrub;
    ScrubPositionSession& session = operation.session;
    double final = session.finalTarget();
    // An end that is not a number ends where the scrub was heading.
    if (completion.kind() == ScrubSessionCompletion::Kind::continuousInputEnded && std::isfinite(position)) {
        const double duration = core_->state().duration;
        final = PlaybackPolicy::clampedSeek(position, duration);
        session.latestTarget = final;
    }
    session.completion = completion;
    // The ordering learns the final target first; a frame kept for input that might return to it
    // has no further use.
    if (session.ordering) {
        session.ordering->inputEnded(final);
        session.ordering->discardRetained();
    }

    const auto view = renderView_.lock();
    auto& queue = operation.seekUpdates;
    bool releaseAccepted = false;
    if (session.token && view) {
        const auto owner = scrubOwner(*session.token);
        // The running decode is offered the final target in place of its own. If the view accepts,
        // the decode carries on as the finishing step: the pending value is dropped and no new
        // request is sent.
        if (session.publication.is<Progress::DecodingScrubPreview>() && queue.inFlightValue
            && view->offerScrubRelease(*session.token, queue.inFlightValue->target, final)) {
            releaseAccepted = true;
            session.publication = { Progress::FinishingScrubDecode {} };
            queue.discardPendingValue();
            PlaybackTrace::shared().record(PlaybackTraceCategory::command, "scrubCache.releaseOffered", [&] {
                return PlaybackTraceEvent {
                    .generationID = session.token->generation().rawValue(),
                    .position = queue.inFlightValue->target,
                    .requestedPosition = final,
                };
            });
        }
        // An accepted release has already changed the progress, so this clears the decode target
        // only when the decode was not taken over.
        if (session.publication.is<Progress::DecodingScrubPreview>()) {
            view->clearScrubDecodeTarget(owner);
        }
        view->cancelCachedScrubPrefetch(owner);
        view->discardRetainedPresentation(owner);
    }

    // Targets are compared exactly. With 30 in flight, nothing pending and a final target of 30,
    // the running request can serve as the answer; a pending 31 rules that out.
    const bool inFlightAtFinal = queue.inFlightValue && queue.inFlightValue->target == final && !queue.pendingValue;
    const bool preparedAtFinal = operation.preparedTarget() == final && operation.isIdle();
    const bool established = interactiveStablePauseIsEstablished(operation);
    bool send = false;
    if (releaseAccepted) {
        send = false;
    } else if (session.publication.isCachedPreview()) {
        // A cached preview does not stand for the exact final frame, so an exact request follows
        // even when its target is already the final one.
        send = true;
    } else if (session.publication.is<Progress::DecodingScrubPreview>()) {
        // A request in flight for the final target is kept only when the cache does not plan
        // decodes; otherwise an exact request replaces it.
        send = !(inFlightAtFinal && !scrubCache_.supportsDecodePlanning);
    } else {
        send = completion.settlesFinalCursor() && !inFlightAtFinal && !preparedAtFinal && !established;
    }
    if (send) {
        // The queue is emptied and the prepared result dropped before the exact request goes in,
        // which leaves it as the one pending target. Frames published under the old token are then
        // discarded, so they cannot stand in for the final frame.
        takeGeneration();
        queue.cancel();
        operation.prepared.reset();
        queue.submit(InteractiveSeekRequest::exact(final));
        if (session.token && view) {
            view->discardPositionPublications(*session.token);
        }
    } else if (!session.latestTarget && !operation.preparedTarget() && !established) {
        session.latestTarget = final;
        queue.submit(InteractiveSeekRequest::exact(final));
    }

    // Both values are copied out because the operation is moved away two lines below.
    const std::uint64_t lifecycle = session.lifecycleIdentity;
    const auto token = session.token;
    storeInteractive(std::move(operation));
    publishCurrentPosition();
    // Publishing can lead to another operation taking this one's place, so the lifecycle identity
    // is checked again after each outward call.
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    if (established) {
        // The stable pause is completed only if this scrub still owns the hold on the picture.
        if (token && view && view->presentationHoldOwner() == scrubOwner(*token)) {
            host->completeStablePausedScrub(final);
            if (!operationMatchesInteractive(lifecycle)) {
                return;
            }
        }
        // The operation is cleared before the host hears of the result, so whatever the host
        // starts in reply is not wiped out afterwards.
        setActiveOperation(std::nullopt);
        host->committedScrubDidSettle({ *completion.purpose(), final });
        return;
    }
    // Playback from the last picture has nowhere to go: the host turns the
    // resume into a pause at once, and the scrub settles paused on its frame.
    const double duration = core_->state().duration;
    if (completion.kind() == ScrubSessionCompletion::Kind::continuousInputEnded
        && core_->userFacingState() == UserFacingPlaybackState::playing && !(duration > 0 && final >= duration)
        && endsInLastPicture(final)) {
        host->resumePlayingFromPreparedPosition(final);
        if (!operationMatchesInteractive(lifecycle)) {
            return;
        }
    }
    updateInteractivePausedSettlementForUserFacingState();
    // The order matters: the request goes out first, then playback may resume from a prepared
    // position, then a prepared final frame is published, and last come the endings for a state
    // that is not paused and for a paused one. Each step can end or replace the scrub, hence the
    // check before each.
    for (const auto step : { &PositionOperations::sendNextInteractiveSeek,
             &PositionOperations::attemptInteractiveMovementPreparation,
             &PositionOperations::publishPreparedFinalFrameIfNeeded,
             &PositionOperations::attemptCommittedInteractiveCompletion,
             &PositionOperations::attemptInteractiveSettlement }) {
        if (!operationMatchesInteractive(lifecycle)) {
            return;
        }
        (this->*step)();
    }
}

bool PositionOperations::endsInLastPicture(double position) const
{
    const PlaybackState state = core_->state();
    return ShownPicturePosition::isInLastPicture(position, state.framesPerSecond.value_or(0), state.duration);
}

// Ends a committed scrub when the user-facing state is not paused; the paused case belongs to
// attemptInteractiveSettlement. The queue must be idle and the settled picture must lie exactly on
// the final target.
void PositionOperations::attemptCommittedInteractiveCompletion()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || !scrub || !scrub->session.completion.inputHasEnded() || !scrub->isIdle()
        || core_->userFacingState() == UserFacingPlaybackState::paused) {
        return;
    }
    const double final = scrub->session.finalTarget();
    const auto presentation = scrub->session.publication.settledPresentation();
    if (!presentation || presentation->position != final) {
        return;
    }
    // Identity and purpose are copied now, because the calls below may replace the operation that
    // the scrub pointer refers to.
    const std::uint64_t lifecycle = scrub->session.lifecycleIdentity;
    const CommittedScrubPurpose purpose = *scrub->session.completion.purpose();
    publishCurrentPosition();
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    host->committedScrubDidSettle({ purpose, final });
    // The host may pause in reply. The operation then stays active so that the paused settlement
    // can finish it.
    if (!operationMatchesInteractive(lifecycle) || core_->userFacingState() == UserFacingPlaybackState::paused) {
        return;
    }
    const auto token = activeInteractive()->session.token;
    if (videoIsLoaded() && token) {
        if (const auto view = renderView_.lock()) {
            view->releaseFramePresentation(scrubOwner(*token), false);
        }
    }
    setActiveOperation(std::nullopt);
}

// Lets playback resume from the prepared position as soon as the queue is idle, without first
// waiting for a settled presentation.
void PositionOperations::attemptInteractiveMovementPreparation()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    if (!host || requiresRecoveryFrame()
        || core_->userFacingState() != UserFacingPlaybackState::playing || !scrub
        || scrub->session.completion.kind() != ScrubSessionCompletion::Kind::continuousInputEnded) {
        return;
    }
    const double final = scrub->session.finalTarget();
    const double duration = core_->state().duration;
    // With a duration of 100 and a target of 100 there is nothing left to play. A duration of 0
    // skips that test.
    if ((duration > 0 && final >= duration) || scrub->preparedTarget() != final || !scrub->isIdle()) {
        return;
    }
    // Playback from the last picture has nowhere to go (see finishInteractiveInput).
    if (endsInLastPicture(final)) {
        return;
    }
    const std::uint64_t lifecycle = scrub->session.lifecycleIdentity;
    const CommittedScrubPurpose purpose = *scrub->session.completion.purpose();
    const auto token = scrub->session.token;
    takeGeneration();
    if (videoIsLoaded() && token) {
        if (const auto view = renderView_.lock()) {
            view->discardPositionPublications(*token);
        }
    }
    host->cancelPositionStableAnchorSettlement(Reason::scrubbing, std::nullopt);
    publishCurrentPosition();
    if (!operationMatchesInteractive(lifecycle)) {
        return;
    }
    host->resumePlayingFromPreparedPosition(final);
    // If the resume did not leave the state playing, the scrub stays active for a later
    // settlement.
    if (!operationMatchesInteractive(lifecycle)
        || core_->userFacingState() != UserFacingPlaybackState::playing) {
        return;
    }
    setActiveOperation(std::nullopt);
    host->committedScrubDidSettle({ purpose, final });
}

// Puts the engine's current frame forward as the exact final one, without another seek. That holds
// only if the prepared result was accurate and paused, sits at the final target, and its ticket is
// still current.
void PositionOperations::publishPreparedFinalFrameIfNeeded()
{
    const auto host = host_.lock();
    const auto* scrub = activeInteractive();
    const auto view = renderView_.lock();
    if (!host || !view || !videoIsLoaded() || !scrub || !scrub->session.completion.inputHasEnded()) {
        return;
    }
    const double final = scrub->session.finalTarget();
    const auto& prepared = scrub->prepared;
    if (scrub->preparedTarget() != final || !scrub->isIdle()
        || !scrub->session.publication.is<Progress::AwaitingExact>() || !scrub->session.token || !prepared
        || !prepared->evidence.accurate() || !prepared->evidence.paused || !prepared->evidence.ticket.isCurrent()) {
        return;
    }
    view->publishCurrentFrame({ *scrub->session.token, final, PositionPublicationStage::exact }, prepared->evidence);
}

} // namespace orvan
