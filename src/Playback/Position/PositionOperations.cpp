/*
 * Keeps the one running position operation, a seek or a scrub, in a single slot and routes events
 * to the handler for its kind. Published frames, draws and engine positions come in here, update
 * the operation and lead to another attempt to settle it. The functions here change an operation
 * by storing an edited copy through setActiveOperation(), which also tells the host. Generations
 * separate old work from new: taking one invalidates earlier commands, and tokens built from it
 * tie publications to their operation. Retries and replacements therefore have to copy what they
 * need before the slot changes.
 */
#include "Playback/Position/PositionOperations.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Policy/AppPolicy.hpp"

#include <utility>

namespace orvan {

PositionOperations::PositionOperations(std::weak_ptr<PositionOperationHost> host,
    std::shared_ptr<const PlaybackCoreReading> core, std::shared_ptr<const StablePauseTransition> stablePause,
    const MPVMediaLoadCoordinator& mediaLoad, std::weak_ptr<MainViewPresentation> renderView,
    std::shared_ptr<MPVPlaybackCommanding> commands, TakeRequestID takeRequestID, Scheduler& scheduler,
    MPVScrubCacheCapabilities scrubCache)
    : host_(std::move(host))
    , core_(std::move(core))
    , stablePause_(std::move(stablePause))
    , mediaLoad_(mediaLoad)
    , renderView_(std::move(renderView))
    , commands_(std::move(commands))
    , takeRequestID_(std::move(takeRequestID))
    , scheduler_(scheduler)
    , scrubCache_(std::move(scrubCache))
    , lifetime_(std::make_shared<Lifetime>(Lifetime { this }))
{
}

// Gives up this object's share of the lifetime while the other members still exist, so that it
// does not outlast them through this object.
PositionOperations::~PositionOperations() { lifetime_.reset(); }

void PositionOperations::setActiveOperation(std::optional<ActiveOperation> operation)
{
    // The slot is filled before the host is notified, so a host that queries back from the
    // notification sees the new operation, or none after a clear.
    activeOperation_ = std::move(operation);
    if (suppressStateChangeNotification_) {
        return;
    }
    if (const auto host = host_.lock()) {
        host->positionOperationStateDidChange();
    }
}

void PositionOperations::setActiveSeek(std::optional<PositionSeekOperation> seek)
{
    // An empty seek clears the slot whatever kind of operation it held, so it must not be passed
    // while a scrub should go on.
    setActiveOperation(seek ? std::optional<ActiveOperation>(std::move(*seek)) : std::nullopt);
}

void PositionOperations::storeInteractive(InteractivePositionOperation operation)
{
    setActiveOperation(ActiveOperation(std::move(operation)));
}

const PositionSeekOperation* PositionOperations::activeSeek() const
{
    return activeOperation_ ? std::get_if<PositionSeekOperation>(&*activeOperation_) : nullptr;
}

const InteractivePositionOperation* PositionOperations::activeInteractive() const
{
    return activeOperation_ ? std::get_if<InteractivePositionOperation>(&*activeOperation_) : nullptr;
}

InteractivePositionOperation* PositionOperations::interactiveOperation()
{
    return activeOperation_ ? std::get_if<InteractivePositionOperation>(&*activeOperation_) : nullptr;
}

PositionOperationGeneration PositionOperations::takeGeneration()
{
    const PositionOperationGeneration generation = generations_.advance();
    if (commands_) {
        commands_->invalidate(generation.rawValue());
    }
    return generation;
}

PositionOperationToken PositionOperations::takeToken(const MediaSessionID& mediaSessionID)
{
    // Taking a token is not a passive step: it advances the generation and so invalidates the
    // commands sent under earlier ones.
    return PositionOperationToken(mediaSessionID, takeGeneration());
}

bool PositionOperations::videoIsLoaded() const
{
    return core_->state().hasVideo();
}

bool PositionOperations::requiresRecoveryFrame() const
{
    return core_->state().hasVideo() && mediaLoad_.decoderRecoveryIsAcquiring();
}

bool PositionOperations::hasStablePausedAnchor(double position, const PositionOperationHost& host) const
{
    const auto transport = host.positionTransportState();
    return stablePause_->hasStableAnchor(position) && transport.stableMode()
        && transport.stableMode()->family() == PlaybackTransportFamily::paused;
}

bool PositionOperations::hasUserPositionOperation() const
{
    const auto* seek = activeSeek();
    return activeInteractive() || (seek && !seek->session.pauseCorrection);
}

std::optional<PositionSeekSession> PositionOperations::activeSeekSession() const
{
    const auto* seek = activeSeek();
    return seek ? std::optional(seek->session) : std::nullopt;
}

std::optional<ScrubPositionSession> PositionOperations::interactiveSession() const
{
    const auto* scrub = activeInteractive();
    return scrub ? std::optional(scrub->session) : std::nullopt;
}

std::optional<PositionOperationIdentity> PositionOperations::identity() const
{
    // Without the host there is no identity, even with an operation in the slot. Callers that
    // compare identities must therefore treat an empty one as no match.
    const auto host = host_.lock();
    if (!host) {
        return std::nullopt;
    }
    if (const auto* seek = activeSeek()) {
        return PositionOperationIdentity::seek(seek->session.token);
    }
    if (const auto* scrub = activeInteractive()) {
        // A scrub is identified by its lifecycle identity because its token is optional; a seek
        // always has a token and uses that.
        return PositionOperationIdentity::interactive(host->positionMediaSessionID(), scrub->session.lifecycleIdentity);
    }
    return std::nullopt;
}

std::optional<double> PositionOperations::logicalPosition() const
{
    if (const auto* scrub = activeInteractive()) {
        return scrub->session.finalTarget();
    }
    const auto* seek = activeSeek();
    if (!seek || seek->session.pauseCorrection) {
        return std::nullopt;
    }
    // The position actually shown wins over the one asked for: with a target of 42.0 and a shown
    // position of 41.9 this returns 41.9, and 42.0 while nothing is recorded as shown.
    return seek->shownPosition.value_or(seek->session.target);
}

std::optional<std::int64_t> PositionOperations::requestedVideoTrackID() const
{
    const auto* scrub = activeInteractive();
    if (!scrub) {
        return std::nullopt;
    }
    const auto latest = scrub->seekUpdates.latestValue();
    return latest ? latest->policy.acquisition.videoTrackID() : std::nullopt;
}

bool PositionOperations::operationMatchesSeek(const PositionOperationToken& token) const
{
    const auto* seek = activeSeek();
    return seek && seek->session.token == token;
}

bool PositionOperations::operationMatchesInteractive(std::uint64_t lifecycleIdentity) const
{
    const auto* scrub = activeInteractive();
    return scrub && scrub->session.lifecycleIdentity == lifecycleIdentity;
}

bool PositionOperations::seekRequiresPausedSettlement(const PositionSeekSession& session) const
{
    if (session.pauseCorrection) {
        return true;
    }
    const auto host = host_.lock();
    // Without the host a plain seek does not require a paused settlement; a pause correction has
    // already returned true above.
    return host && core_->userFacingState() == UserFacingPlaybackState::paused;
}

void PositionOperations::reset()
{
    // Commands are invalidated first, before the view drops the publications and the hold that
    // belong to the old token, and the slot is cleared last because the token is read from it.
    takeGeneration();
    const auto view = renderView_.lock();
    if (const auto* seek = activeSeek(); seek && view) {
        // The token is copied because the seek pointer refers into the slot and would dangle if
        // the slot were replaced.
        const PositionOperationToken token = seek->session.token;
        view->discardPositionPublications(token);
        view->releaseFramePresentation(FramePresentationHoldOwner::positionOperation(token), false);
    }
    if (const auto* scrub = activeInteractive(); scrub && scrub->session.token && view) {
        const PositionOperationToken token = *scrub->session.token;
        view->discardPositionPublications(token);
        view->releaseFramePresentation(FramePresentationHoldOwner::scrubbing(token), false);
    }
    setActiveOperation(std::nullopt);
}

// Reacts only when the rejected capture is the one the operation depends on. Both the position
// token and the decoder ticket must match: for a scrub the ticket of its prepared frame, for a
// seek that of the exact publication it awaits. Captures without position provenance, or from
// superseded work, are ignored.
void PositionOperations::captureRejected(const CausalFrameCapture& capture)
{
    const auto* provenance = capture.provenance.positionProvenance();
    if (!provenance) {
        return;
    }
    if (const auto* scrub = activeInteractive()) {
        if (scrub->session.token == provenance->token && scrub->prepared
            && scrub->prepared->evidence.ticket == capture.evidence.ticket) {
            retryAfterRejectedCapture();
        }
        return;
    }
    const auto* seek = activeSeek();
    if (!seek) {
        return;
    }
    const PositionSeekSession& session = seek->session;
    const auto* awaiting = session.progress.as<PositionSeekProgress::AwaitingExactPublication>();
    if (!(session.token == provenance->token) || !awaiting || !(awaiting->evidence.ticket == capture.evidence.ticket)) {
        return;
    }
    retryAfterRejectedCapture();
}

// A capture the view rejected is not retried at once: what made it wrong
// may well make the next one wrong too, so the retry waits as long as the
// transition watchdog does, and is dropped when the operation has moved on.
void PositionOperations::retryAfterRejectedCapture()
{
    captureRetry_ = scheduler_.after(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay(),
        [this, operation = identity()] {
            // The identity was taken when the retry was scheduled. If the operation has ended,
            // been replaced or lost its host by now, the comparison fails and nothing is
            // restarted.
            if (!operation || identity() != operation) {
                return;
            }
            const auto* seek = activeSeek();
            // A pause correction goes back through correctPause() to keep its tie to the pause
            // that asked for it; retryCurrentOperation() would turn it into a plain seek. No
            // prepared evidence is passed, so the rejected frame's evidence is not used again.
            if (seek && seek->session.pauseCorrection) {
                correctPause(*seek->session.pauseCorrection, seek->session.target, std::nullopt);
            } else {
                retryCurrentOperation();
            }
        });
}

void PositionOperations::userFacingStateDidChange()
{
    const auto host = host_.lock();
    if (const auto* scrub = activeInteractive()) {
        // A running forward seek makes sense only while the user sees playback, so it becomes a
        // paused scrub first. The settlement update below then works on the converted operation.
        if (scrub->session.execution == InteractivePositionExecution::runningForwardSeek
            && (!host || core_->userFacingState() != UserFacingPlaybackState::playing)) {
            convertRunningInteractiveToPaused();
        }
        updateInteractivePausedSettlementForUserFacingState();
        return;
    }
    if (!activeSeek() || activeSeek()->session.pauseCorrection) {
        return;
    }
    // Works on a copy, since storing it replaces the object that activeSeek() points to.
    PositionSeekOperation seek = *activeSeek();
    const double target = seek.session.target;
    if (!host || core_->userFacingState() != UserFacingPlaybackState::paused) {
        // The seek no longer has to end paused, so both the engine settlement and the host's
        // anchor settlement for this target are withdrawn.
        seek.pausedEngineSettlement.cancel();
        setActiveSeek(seek);
        if (host) {
            host->cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason::positionOperation,
                target);
        }
    } else {
        // A settlement already pending is left alone, so a repeated notification of the paused
        // state does not start it over.
        if (!seek.pausedEngineSettlement.isPending()) {
            seek.pausedEngineSettlement.begin();
        }
        // The pending settlement is stored and the picture held before the engine is told to
        // pause, so engine positions reported in response find a settlement ready to observe them.
        setActiveSeek(seek);
        const auto owner = FramePresentationHoldOwner::positionOperation(seek.session.token);
        const auto view = renderView_.lock();
        if (videoIsLoaded() && view && view->presentationHoldOwner() != owner) {
            view->holdPresentation(owner);
        }
        host->beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason::positionOperation, target);
        host->positionPauseEngine();
    }
    // Tried in both cases: dropping the paused requirement may remove the last thing the seek was
    // waiting for.
    attemptSeekSettlement();
}

void PositionOperations::observeEnginePosition(std::optional<double> position, bool isPaused)
{
    if (!activeOperation_) {
        return;
    }
    ActiveOperation operation = *activeOperation_;
    // Both kinds of operation carry a pausedEngineSettlement, so one generic visitor serves the
    // two.
    std::visit([&](auto& active) { active.pausedEngineSettlement.observe(isPaused, position); }, operation);
    // Only storing the observation is silent, as engine positions are not a change of operation.
    // The flag is cleared before the settlement attempts, so a state change they make can still
    // reach the host.
    suppressStateChangeNotification_ = true;
    setActiveOperation(std::move(operation));
    suppressStateChangeNotification_ = false;
    if (activeInteractive()) {
        attemptInteractiveSettlement();
    } else {
        attemptSeekSettlement();
    }
}

void PositionOperations::framePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    if (activeInteractive()) {
        interactiveFramePublished(serial, provenance, evidence);
    } else if (activeSeek()) {
        positionSeekFramePublished(serial, provenance, evidence);
    } else if (const auto view = renderView_.lock()) {
        // With no operation left to claim it, the frame is handed back to the view to be discarded
        // under its serial and evidence.
        view->discardFramePublication(serial, evidence);
    }
}

void PositionOperations::frameDrawn(std::uint64_t serial)
{
    if (activeInteractive()) {
        interactiveFrameDrawn(serial);
        return;
    }
    const auto* seek = activeSeek();
    if (!seek) {
        return;
    }
    // Only the draw of the accepted publication counts: with serial 7 accepted, a draw of 8 leaves
    // the flag as it was. Settlement is attempted either way.
    if (seek->acceptedPublicationSerial == serial) {
        PositionSeekOperation drawn = *seek;
        drawn.acceptedPublicationWasDrawn = true;
        setActiveSeek(drawn);
    }
    attemptSeekSettlement();
}

void PositionOperations::supersedeForTransport(std::string_view operation)
{
    if (!activeOperation_) {
        return;
    }
    // The slot holds one kind at most, but both cancels are called so that this works for either.
    // The trace is recorded only if something was running, and reads the navigation position after
    // the cancels.
    cancelActiveSeek();
    cancelInteractive();
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.positionWorkSupersededByTransport", [&] {
        return PlaybackTraceEvent {
            .position = host->positionNavigationPosition(),
            .payload = { { "operation", std::string(operation) } },
        };
    });
}

void PositionOperations::supersedeForNewPositionOperation()
{
    if (const auto host = host_.lock()) {
        // Frame stepping is cancelled even when no seek or scrub is running, because the host
        // keeps it outside this slot.
        host->cancelFrameSteppingForPositionOperation();
    }
    cancelActiveSeek();
    cancelInteractive();
}

void PositionOperations::sendPendingWorkIfPossible()
{
    // Neither call is guarded by the kind of operation here, so each has to cope with an empty
    // slot or one holding the other kind.
    sendPositionSeekIfPossible();
    sendNextInteractiveSeek();
}

void PositionOperations::attemptSettlement()
{
    attemptSeekSettlement();
    attemptInteractiveSettlement();
}

void PositionOperations::publishCurrentPosition()
{
    const auto host = host_.lock();
    const auto operation = identity();
    const auto position = logicalPosition();
    // A pause correction has an identity but no logical position, so its target is not announced
    // to the host.
    if (host && operation && position) {
        host->positionOperationDidUpdate(PositionOperationUpdate { *operation, *position });
    }
}

void PositionOperations::retryCurrentOperation()
{
    if (const auto* running = activeSeek()) {
        seek(running->session.target, true);
        return;
    }
    const auto* scrub = activeInteractive();
    const auto host = host_.lock();
    if (!scrub || !host) {
        return;
    }
    // Target, track, completion and direction are read out first, because beginning a new session
    // replaces the operation that the scrub pointer refers to.
    const double target = scrub->session.finalTarget();
    const auto trackID = requestedVideoTrackID();
    const ScrubSessionCompletion completion = scrub->session.completion;
    const auto direction = scrub->session.ordering ? scrub->session.ordering->direction() : std::nullopt;
    beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    host->positionPauseEngine();
    const auto acquisition = trackID ? ApproximateSeekPolicy::Acquisition::videoTrack(*trackID)
                                     : ApproximateSeekPolicy::Acquisition::standard();
    // The target is forced even if it is already displayed, as the retry needs a fresh frame.
    // Direction and video track carry over from the old scrub.
    replaceInteractiveTarget(target, true, direction, ApproximateSeekPolicy(0, 0, false, std::nullopt, acquisition));
    // The operation is looked up again, since the calls above may have replaced it or left none.
    // The old completion is restored last, so a scrub whose input had already ended does not wait
    // for more input after the retry.
    if (auto* retried = interactiveOperation()) {
        InteractivePositionOperation operation = *retried;
        operation.session.completion = completion;
        storeInteractive(std::move(operation));
    }
}

} // namespace orvan
