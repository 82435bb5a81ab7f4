/*
 * Carries a single seek from request to settled picture, both for ordinary seeks and for the
 * corrections a pause asks for. The seek is stored as the active one, goes to the command worker,
 * and its result returns on the main thread as evidence of a decoded frame. With video, that frame
 * is published, accepted by the view and awaited until drawn; a paused seek also waits for a
 * stable engine position. The active seek is shared by all these steps, and its token tells a late
 * result from a current one. Corrections take the same path but report to the host's pause instead
 * of resuming playback or setting an anchor.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceStateSnapshot.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;

// Used both to publish a frame and to recognise it when it comes back. The two must agree, or the
// seek would reject its own frame.
PositionPublicationStage stage(const PositionSeekSession& session)
{
    return session.accurate ? PositionPublicationStage::exact : PositionPublicationStage::keyframe;
}

} // namespace

// Compares tokens, not targets, so a newer seek to the same position does not pass for the older
// one.
bool PositionOperations::isActive(const PositionSeekSession& session) const
{
    return activeSeek() && activeSeek()->session.token == session.token;
}

// An ordinary seek carries no pause identity and always passes; a correction passes only while the
// host still regards its pause as current.
bool PositionOperations::isCurrentCorrection(const PositionSeekSession& session,
    const PositionOperationHost& host) const
{
    return !session.pauseCorrection || host.positionPauseCorrectionIsCurrent(*session.pauseCorrection);
}

// The hold belongs to an owner built from the token, so finishSeek must release it with the same
// token.
void PositionOperations::holdPresentation(const PositionOperationToken& token)
{
    if (const auto view = renderView_.lock()) {
        view->holdPresentation(FramePresentationHoldOwner::positionOperation(token));
    }
}

// Replaces whatever seek or scrub is active. The new seek is stored before the anchor, the hold
// and the transport are dealt with, because the final send works from the stored one. A target
// that is not finite is refused before anything is cancelled.
void PositionOperations::seek(double target, bool accurate)
{
    const auto host = host_.lock();
    if (!host || !std::isfinite(target)) {
        return;
    }
    // Read before the settlement it replaces is cancelled.
    const bool supersedesPendingSettlement = stablePause_->pendingAnchor().has_value();
    host->cancelFrameSteppingForPositionOperation();
    cancelActiveSeek();
    cancelInteractive();
    const bool video = videoIsLoaded();
    if (video) {
        host->takeGoalDirectedPositionPresentationOwnership();
    }
    // Taken before the new seek becomes active; it supplies the duration for clamping and the
    // starting position for the trace.
    const PlaybackState state = core_->state();
    const PositionOperationToken token = takeToken(host->positionMediaSessionID());
    const PositionSeekSession session { token, PlaybackPolicy::clampedSeek(target, state.duration), accurate };
    setActiveSeek(PositionSeekOperation { session });

    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::seek, "seek.requested", [&] {
        return PlaybackTraceEvent {
            .operationID = trace.makeOperationID(),
            .generationID = token.generation().rawValue(),
            .position = state.position,
            .requestedPosition = session.target,
            .state = PlaybackTraceStateSnapshot(state),
            .payload = { { "accurate", accurate }, { "source", "playback-controller" },
                { "supersedesPendingSettlement", supersedesPendingSettlement } },
        };
    });

    // A seek that will settle paused registers its target now, and completeSeekSettlement later
    // establishes the anchor for that same target. Any other seek drops the current anchor.
    if (seekRequiresPausedSettlement(session)) {
        host->beginPositionStableAnchorSettlement(Reason::positionOperation, session.target);
    } else {
        host->cancelCurrentPositionStableAnchor();
    }
    if (video) {
        holdPresentation(token);
    }
    publishCurrentPosition();
    const PlaybackTransportState transport = host->positionTransportState();
    const auto* stable = transport.stableMode();
    // sendPositionSeekIfPossible makes the same test, so until the transport is stable and off the
    // logical clock the seek keeps awaiting transport and nothing is sent.
    if (!stable || stable->family() == PlaybackTransportFamily::logicalClock) {
        host->requestPausedTransportForPositionOperation();
    }
    sendPositionSeekIfPossible();
}

// Seeks on behalf of a pause, always accurately, and takes the media session from the pause's
// identity. With prepared evidence no command is sent: the frame is judged at once and passed on
// as if the worker had returned it. No anchor settlement is begun here.
void PositionOperations::correctPause(const PauseOperationIdentity& identity, double target,
    const std::optional<MPVDecoderFrameEvidence>& preparedEvidence)
{
    const auto host = host_.lock();
    if (!host || !host->positionPauseCorrectionIsCurrent(identity)) {
        return;
    }
    cancelActiveSeek();
    cancelInteractive();
    const PositionOperationToken token = takeToken(identity.transport.mediaSessionID());
    const PositionSeekSession session { token, target, true, PositionSeekProgress::awaitingTransport(), identity };
    setActiveSeek(PositionSeekOperation { session });
    if (videoIsLoaded()) {
        holdPresentation(token);
    }
    if (!preparedEvidence) {
        sendPositionSeekIfPossible();
        return;
    }
    // The evidence must come from an accurate seek to exactly this target, made while paused and
    // with a current ticket. For a correction to 12.5, a frame sought at 12.5 can be accepted; one
    // sought at 12.48 marks the correction as failed.
    const auto* seek = std::get_if<MPVDecoderFrameEvidence::Seek>(&preparedEvidence->command);
    const bool accepted = preparedEvidence->ticket.isCurrent() && preparedEvidence->paused && seek && seek->accurate
        && seek->target == target;
    seekCommandFinished(session, accepted ? MPVSeekResult::settled(*preparedEvidence) : MPVSeekResult::failed());
}

// An ordinary seek has no pause identity, so it never matches and is left running.
void PositionOperations::cancelPauseCorrection(const PauseOperationIdentity& identity)
{
    if (activeSeek() && activeSeek()->session.pauseCorrection == identity) {
        cancelActiveSeek();
    }
}

// The session is copied because finishSeek clears the active seek, while the anchor and the trace
// still need its target.
void PositionOperations::cancelActiveSeek()
{
    const auto host = host_.lock();
    if (!host || !activeSeek()) {
        return;
    }
    const PositionSeekSession session = activeSeek()->session;
    takeGeneration();
    finishSeek(session, true);
    // correctPause began no anchor settlement, so there is none to cancel for a correction.
    if (session.pauseCorrection) {
        return;
    }
    host->cancelPositionStableAnchorSettlement(Reason::positionOperation, session.target);
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.positionOperationSuperseded", [&] {
        return PlaybackTraceEvent {
            .generationID = session.token.generation().rawValue(),
            .position = host->positionNavigationPosition(),
            .requestedPosition = session.target,
        };
    });
}

// Can be called whenever the conditions may have changed. It sends a seek at most once, because
// send moves the progress on from awaiting transport.
void PositionOperations::sendPositionSeekIfPossible()
{
    const auto host = host_.lock();
    if (!host || !nativeSubmissionsAreReady() || !activeSeek()
        || !activeSeek()->session.progress.is<PositionSeekProgress::AwaitingTransport>()) {
        return;
    }
    const PositionSeekSession session = activeSeek()->session;
    // A correction skips the transport test below, but is not sent once its pause has been
    // replaced.
    if (session.pauseCorrection) {
        if (host->positionPauseCorrectionIsCurrent(*session.pauseCorrection)) {
            send(session, true); // whatever the transport: the correction is part of the pause
        }
        return;
    }
    const PlaybackTransportState transport = host->positionTransportState();
    const auto* stable = transport.stableMode();
    if (!stable || stable->family() == PlaybackTransportFamily::logicalClock) {
        return; // paused transport was requested
    }
    // Also during engine-driven playback the engine stops for the seek: only
    // a paused decoder's frame can be captured as the seek's proof, and a
    // playing seek resumes from that prepared position once it is drawn.
    send(session, true);
}

// The progress is stored before the command goes out, so another call to
// sendPositionSeekIfPossible meanwhile cannot send the same seek again.
void PositionOperations::send(PositionSeekSession session, bool pauseEngine)
{
    PositionSeekOperation seek = *activeSeek();
    seek.session.progress = PositionSeekProgress::awaitingCommandWorker();
    setActiveSeek(seek);
    if (!commands_) {
        return;
    }
    session.progress = seek.session.progress;
    // The callback holds the lifetime weakly, so a pending command does not keep it alive. The
    // result is posted to the main thread and the lifetime is locked only there; if it has ended
    // by then, the result is dropped.
    commands_->seekWithEvidence(session.token.generation().rawValue(), session.target, session.accurate, pauseEngine,
        [weak = std::weak_ptr<Lifetime>(lifetime_), session](MPVSeekResult result) {
            MainThread::post([weak, session, result = std::move(result)] {
                if (const auto lifetime = weak.lock()) {
                    lifetime->owner->seekCommandFinished(session, result);
                }
            });
        });
}

// Takes results from the worker and, for prepared evidence, straight from correctPause. A result
// is ignored when its seek was replaced, the media session changed or the pause it corrects is no
// longer current.
void PositionOperations::seekCommandFinished(const PositionSeekSession& session, const MPVSeekResult& result)
{
    const auto host = host_.lock();
    if (!host || !isActive(session) || !(session.token.mediaSessionID() == host->positionMediaSessionID())
        || !isCurrentCorrection(session, *host)) {
        return;
    }
    const auto evidence = result.evidence();
    if (!evidence) {
        // The failure is recorded on the active seek without finishing it. Neither sending nor
        // settling acts on this progress, so the seek stays put until it is cancelled or replaced.
        PositionSeekOperation seek = *activeSeek();
        seek.session.progress = PositionSeekProgress::failed();
        setActiveSeek(seek);
        if (session.pauseCorrection) {
            PlaybackTrace::shared().record(PlaybackTraceCategory::command, "pause.correctionFailed", [&] {
                return PlaybackTraceEvent {
                    .generationID = session.token.generation().rawValue(),
                    .requestedPosition = session.target,
                };
            });
        }
        return;
    }
    settleSeekCommand(session, evidence);
}

// Decides what the seek waits for next: a published frame, a stable paused position, or nothing at
// all.
void PositionOperations::settleSeekCommand(const PositionSeekSession& session,
    const std::optional<MPVDecoderFrameEvidence>& evidence)
{
    // Stored before the position is published, so the active seek already carries the position of
    // its picture by then. A correction leaves it empty, as it reports the settled position
    // instead.
    if (!session.pauseCorrection && evidence && isActive(session)) {
        PositionSeekOperation shown = *activeSeek();
        shown.shownPosition = ShownPicturePosition::resolve(session.target, *evidence);
        setActiveSeek(shown);
    }
    if (!session.pauseCorrection) {
        publishCurrentPosition();
    }
    // Checked again after publishing the position, so that a seek replaced in the meantime goes no
    // further.
    if (!isActive(session)) {
        return;
    }
    PositionSeekOperation seek = *activeSeek();
    const bool pausedSettlement = seekRequiresPausedSettlement(seek.session);
    if (pausedSettlement) {
        seek.pausedEngineSettlement.begin();
    }
    const auto view = renderView_.lock();
    if (videoIsLoaded() && view && evidence && evidence->ticket.isCurrent()) {
        // The evidence is stored before the frame is published, because positionSeekFramePublished
        // accepts a frame only if its ticket matches the one awaited here.
        seek.session.progress = PositionSeekProgress::awaitingExactPublication(*evidence);
        setActiveSeek(seek);
        view->publishCurrentFrame(PositionPublicationProvenance { session.token, session.target, stage(session) },
            *evidence);
        return;
    }
    // There is no frame to publish on this path. Without video, the settlement then depends only
    // on the engine's stable position.
    if (pausedSettlement) {
        seek.session.progress = PositionSeekProgress::awaitingSettlement();
        setActiveSeek(seek);
        attemptSeekSettlement();
        return;
    }
    // Nothing is left to wait for, so the seek completes immediately, with no publication serial.
    completeSeekSettlement(seek.session, session.target, std::nullopt);
}

// Matches a published frame to the active seek by token, target, stage and ticket. A frame that
// fails any of these is discarded from the view and leaves the seek untouched.
void PositionOperations::positionSeekFramePublished(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    const auto host = host_.lock();
    const auto view = renderView_.lock();
    const auto matches = [&] {
        if (!activeSeek()) {
            return false;
        }
        const PositionSeekSession& session = activeSeek()->session;
        const auto* awaiting = session.progress.as<PositionSeekProgress::AwaitingExactPublication>();
        return provenance.token == session.token && provenance.target == session.target
            && rawValue(provenance.stage) == rawValue(stage(session)) && awaiting
            && awaiting->evidence.ticket == evidence.ticket
            && (!session.pauseCorrection || (host && isCurrentCorrection(session, *host)));
    };
    if (!matches()) {
        if (view) {
            view->discardFramePublication(serial, evidence);
        }
        return;
    }
    if (!view) {
        return;
    }
    const PositionOperationToken token = activeSeek()->session.token;
    std::optional<FramePresentationHoldOwner> owner;
    if (host && videoIsLoaded()) {
        owner = FramePresentationHoldOwner::positionOperation(token);
    }
    // Not accepted: the publication stays, and so does the seek's wait.
    if (!view->acceptPositionPublication(owner, provenance, serial)) {
        return;
    }
    PositionSeekOperation seek = *activeSeek();
    seek.session.progress = PositionSeekProgress::awaitingSettlement();
    seek.acceptedPublicationSerial = serial;
    // Being accepted and being drawn are separate events. If serial 57 is accepted and the view
    // last drew 57, the seek can go on at once; if it last drew 56, the flag is false and the
    // attempt below returns without settling.
    seek.acceptedPublicationWasDrawn = view->traceSnapshot().drawnPublicationSerial == serial;
    setActiveSeek(seek);
    attemptSeekSettlement();
}

// May be called as often as something changes: it returns without effect until every condition
// holds. With video the accepted frame must have been drawn, and a paused seek also needs a finite
// stable position.
void PositionOperations::attemptSeekSettlement()
{
    const auto host = host_.lock();
    if (!host || !activeSeek() || !activeSeek()->session.progress.is<PositionSeekProgress::AwaitingSettlement>()
        || !isCurrentCorrection(activeSeek()->session, *host)) {
        return;
    }
    const PositionSeekOperation& seek = *activeSeek();
    const bool video = videoIsLoaded();
    // Tests whether a serial is present, not its value, so serial 0 counts too.
    const bool drawn = seek.acceptedPublicationSerial && seek.acceptedPublicationWasDrawn;
    if (video && !drawn) {
        return;
    }
    double settledPosition = seek.session.target;
    // For a paused seek to 10.0 that the engine holds at 10.02, 10.02 is passed on. Only a
    // correction makes use of it; an ordinary seek reports the position of its picture.
    if (seekRequiresPausedSettlement(seek.session)) {
        const auto& stable = seek.pausedEngineSettlement.stablePosition();
        if (!stable || !std::isfinite(*stable)) {
            return;
        }
        settledPosition = *stable;
    }
    // Copied because completing clears the active seek, to which the reference above points.
    const PositionSeekSession session = seek.session;
    completeSeekSettlement(session, settledPosition, seek.acceptedPublicationSerial);
}

// Finishes along one of three paths: a correction is handed back to its pause, a seek under
// playback or tracking resumes it, and a paused seek establishes its anchor. The active seek is
// checked again after host calls, since they may end or replace it.
void PositionOperations::completeSeekSettlement(const PositionSeekSession& session, double settledPosition,
    std::optional<std::uint64_t> publicationSerial)
{
    const auto host = host_.lock();
    if (!host || !isActive(session)) {
        return;
    }
    // The correction is finished before the host is told, so the host finds no active seek. It
    // receives the token along with the position, because the hold that was kept belongs to that
    // token.
    if (session.pauseCorrection) {
        const double position = PlaybackPolicy::pauseCorrectionPosition(settledPosition, session.target,
            core_->state().duration);
        if (host->positionPauseCorrectionIsCurrent(*session.pauseCorrection)) {
            finishSeek(session, false); // the hold stays for the stable pause
            host->positionPauseCorrectionSettled(*session.pauseCorrection, session.token, position, publicationSerial);
        }
        return;
    }
    // If a seek to 30.0 was resolved as showing 28.4, playback resumes and the seek settles at
    // 28.4; with no resolved position the target is used.
    const double position = activeSeek()->shownPosition.value_or(session.target);
    if (!seekRequiresPausedSettlement(session)) {
        switch (core_->userFacingState()) {
        case UserFacingPlaybackState::playing:
            host->resumePlayingFromPreparedPosition(position);
            break;
        case UserFacingPlaybackState::tracking:
            if (const auto rate = core_->state().trackingRate) {
                host->resumeTrackingFromPreparedPosition(position, *rate);
            }
            break;
        case UserFacingPlaybackState::paused:
            break;
        }
        if (!isActive(session)) {
            return;
        }
        if (seekRequiresPausedSettlement(session)) {
            // Resuming met the end of the media and became a pause (a seek
            // past the end while playing): the seek settles paused there.
            PositionSeekOperation paused = *activeSeek();
            // Needed when completion came straight from settleSeekCommand: the progress is then
            // still that of the command worker, and attemptSeekSettlement acts only on a seek
            // awaiting settlement.
            paused.session.progress = PositionSeekProgress::awaitingSettlement();
            setActiveSeek(paused);
            attemptSeekSettlement();
            return;
        }
        finishSeek(session, true);
        host->positionOperationDidSettle(position);
        return;
    }
    // The anchor is tied to the requested target but placed at the position shown, and this comes
    // before the host completes the paused scrub. The seek stays active through both calls and is
    // finished only afterwards.
    host->establishPositionStableAnchorIfPending(Reason::positionOperation, session.target, position, publicationSerial);
    if (!isActive(session)) {
        return;
    }
    host->completeStablePausedScrub(position);
    if (!isActive(session)) {
        return;
    }
    finishSeek(session, true);
    host->positionOperationDidSettle(position);
}

// Does nothing for a session that is no longer active, so a second call cannot disturb a newer
// seek.
void PositionOperations::finishSeek(const PositionSeekSession& session, bool releasePresentation)
{
    if (!isActive(session)) {
        return;
    }
    // Cleared before the view is touched, so a frame arriving from here on no longer matches.
    setActiveSeek(std::nullopt);
    const auto view = renderView_.lock();
    if (!view) {
        return;
    }
    // Publications are discarded in every case, but the hold is released only on request; a
    // correction that has settled keeps it for the pause.
    view->discardPositionPublications(session.token);
    const auto host = host_.lock();
    if (releasePresentation && host && videoIsLoaded()) {
        view->releaseFramePresentation(FramePresentationHoldOwner::positionOperation(session.token), false);
    }
}

} // namespace orvan
