/*
 * Carries a polled engine sample through to a finished pause: the sample is checked against the
 * active settlement, may be turned into a forward correction, waits as the presentation target
 * until its frame can be held, and then completes the settlement. Completion ends the transport
 * handoff, establishes the anchor and lets queued position work go, in that order. The settlement
 * generation, the pending anchor and the transport token together say which pause is meant, and
 * each step compares them again after calling out. The other entry points cancel that path, hand
 * the picture to another operation, or answer a caller waiting for the pause to become stable.
 */
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

// Anchors also settle for reasons other than a pause. This test keeps those from being given a
// pause identity or from being established as the outcome of a pause.
bool isPauseReason(StablePlaybackAnchorSettlementReason reason)
{
    return reason == StablePlaybackAnchorSettlementReason::ordinaryPause
        || reason == StablePlaybackAnchorSettlementReason::logicalPause;
}

} // namespace

std::shared_ptr<StablePauseTransition> StablePauseTransition::create(Collaborators collaborators)
{
    // The constructor has to be public for make_shared, but Key is private with an explicit
    // constructor, so outside code cannot build one and has to come through here.
    return std::make_shared<StablePauseTransition>(Key(), std::move(collaborators));
}

StablePauseTransition::StablePauseTransition(Key, Collaborators collaborators)
    : waiters_(collaborators.scheduler)
    , core_(std::move(collaborators.core))
    , setEnginePaused_(std::move(collaborators.setEnginePaused))
    , mediaSessionID_(std::move(collaborators.mediaSessionID))
    , displayedPlayhead_(std::move(collaborators.displayedPlayhead))
{
}

// Until this runs the three weak pointers are empty and lock() gives null, so samples and
// completions return early.
void StablePauseTransition::connect(std::weak_ptr<StablePauseTransitionHost> host,
    std::weak_ptr<MainViewPresentation> presentation, std::weak_ptr<EngineDrivenMovement> engineDrivenMovement)
{
    host_ = std::move(host);
    presentation_ = std::move(presentation);
    engineDrivenMovement_ = std::move(engineDrivenMovement);
}

void StablePauseTransition::stateChanged() const
{
    if (onInternalStateChange) {
        onInternalStateChange();
    }
}

std::optional<StablePausedState> StablePauseTransition::pausedState() const
{
    if (!anchors_.anchor()) {
        return std::nullopt;
    }
    return StablePausedState { *anchors_.anchor(), continuation_ };
}

// Needs all three at once: an active settlement, a transport token and a pending anchor with a
// pause reason. It therefore turns null as soon as the settlement is completed or cancelled, and
// callers that still need the identity must read it before that.
std::optional<PauseOperationIdentity> StablePauseTransition::settlementIdentity() const
{
    const auto& pending = anchors_.pending();
    if (!settlement_.activeGeneration() || !pendingTransportToken_ || !pending || !isPauseReason(pending->reason)) {
        return std::nullopt;
    }
    return PauseOperationIdentity { *pendingTransportToken_, pending->generation };
}

// Unlike settlementIdentity() this does not ask for an active settlement. It compares the token
// and anchor generation stored in the protection with the pending ones, so a protection left from
// an earlier pause gives null. A non-null result also guarantees that forwardProtection_ has a
// value.
std::optional<PauseOperationIdentity> StablePauseTransition::protectedPauseIdentity() const
{
    const auto& pending = anchors_.pending();
    if (!forwardProtection_ || !pendingTransportToken_ || !pending) {
        return std::nullopt;
    }
    const PauseOperationIdentity& identity = forwardProtection_->identity();
    if (!(*pendingTransportToken_ == identity.transport) || pending->generation != identity.anchorGeneration) {
        return std::nullopt;
    }
    return identity;
}

bool StablePauseTransition::presentationIsHeld() const
{
    const auto presentation = presentation_.lock();
    // Only these two owners count. A picture held by someone else, such as the native frame step,
    // reads as not held here.
    const auto owner = presentation ? presentation->presentationHoldOwner() : std::nullopt;
    return owner
        && (owner->is<FramePresentationHoldOwner::SettledPause>()
            || owner->is<FramePresentationHoldOwner::EngineDrivenTransition>());
}

void StablePauseTransition::observeOrdinarySettlement(bool engineIsPaused, std::optional<double> enginePosition,
    std::optional<std::uint64_t> generation,
    const std::optional<MPVDecoderConfigurationObservation>& decoderConfiguration)
{
    const auto host = host_.lock();
    const auto presentation = presentation_.lock();
    const auto movement = engineDrivenMovement_.lock();
    if (!host || !presentation || !movement) {
        return;
    }
    // The empty case needs its own test: with no settlement active both sides would be empty and
    // compare equal, and a sample belonging to no settlement would pass.
    if (!generation || settlement_.activeGeneration() != generation) {
        return;
    }
    // An app-driven pause settles through its correction; a correction under
    // way owns the engine.
    if (anchors_.pending() && anchors_.pending()->reason == Reason::logicalPause) {
        return;
    }
    if (forwardProtection_ && forwardProtection_->isCorrecting()) {
        return;
    }
    const auto result = settlement_.observe(engineIsPaused, enginePosition, presentation->traceSnapshot().latestPublicationSerial,
        decoderConfiguration);
    stateChanged();
    // A sample that does not settle also withdraws the target of an earlier one, so a late draw of
    // that older frame can no longer finish the pause.
    if (!result) {
        presentationTarget_.reset();
        return;
    }
    // Judged before anything is committed: a position that has to be corrected forward must not
    // become the authoritative position first.
    if (reconcileForward(result->enginePosition, result->publicationSerial)) {
        return;
    }
    // Set before either branch below, because completeOrdinarySettlement() refuses a result that
    // is not the current target, even when there is no video.
    presentationTarget_ = result;
    const auto lineage = movement->pipelineLineageID();
    host->commitAuthoritativePosition(result->enginePosition, lineage);
    if (lineage && movement->confirmedProgress()) {
        movement->recordSettledPosition(result->enginePosition, lineage);
    }
    if (core_->state().hasVideo()) {
        attemptOrdinaryPresentationHold(*result);
    } else {
        completeOrdinarySettlement(*result); // no frame to hold
    }
}

void StablePauseTransition::mainFrameDrawn(std::uint64_t serial)
{
    if (presentationTarget_ && presentationTarget_->publicationSerial == serial) {
        // A copy is needed: the steps that follow take the result by reference and reset
        // presentationTarget_ on the way, which would leave a reference into it dangling.
        const Result target = *presentationTarget_;
        attemptOrdinaryPresentationHold(target);
    }
}

void StablePauseTransition::attemptOrdinaryPresentationHold(const Result& result)
{
    const auto stillTarget = [&] {
        return settlement_.activeGeneration() == result.generation && presentationTarget_ == result;
    };
    if (settlement_.activeGeneration() != result.generation) {
        return;
    }
    if (anchors_.pending() && anchors_.pending()->reason == Reason::logicalPause) {
        return;
    }
    // The forward check is repeated because this may run on a later draw, when the user may have
    // been shown more than at the time of the sample. The target is compared again afterwards,
    // since the hold must belong to the result that is still wanted.
    if (!stillTarget() || reconcileForward(result.enginePosition, result.publicationSerial) || !stillTarget()) {
        return;
    }
    const auto presentation = presentation_.lock();
    if (!presentation) {
        return;
    }
    // Refused while anything else holds the picture or a newer frame came:
    // the next sample or draw tries again.
    if (!presentation->holdSettledPausePresentation(FramePresentationHoldOwner::settledPause(result.generation),
            result.publicationSerial)) {
        return;
    }
    // The hold comes first, because the decoder pipeline is preserved only if the picture is
    // already held when the settlement completes.
    completeOrdinarySettlement(result);
}

ForwardPauseProtection::Shown StablePauseTransition::shownAtSettlement(
    std::optional<std::uint64_t> publicationSerial) const
{
    ForwardPauseProtection::Shown shown;
    const auto& state = core_->state();
    if (!state.hasVideo()) {
        return shown;
    }
    if (const auto presentation = presentation_.lock(); presentation && publicationSerial) {
        shown.picture = presentation->sampledPosition(*publicationSerial, mediaSessionID_());
    }
    // Zero, negative or non-finite rates leave the frame interval unset instead of dividing by
    // them. At 25 frames per second the interval is 1 / 25 = 0.04 s.
    if (state.framesPerSecond && std::isfinite(*state.framesPerSecond) && *state.framesPerSecond > 0) {
        shown.frameInterval = 1 / *state.framesPerSecond;
    }
    return shown;
}

bool StablePauseTransition::reconcileForward(double position, std::optional<std::uint64_t> publicationSerial)
{
    const auto host = host_.lock();
    if (!host || !protectedPauseIdentity()) {
        return false;
    }
    // The protection can be dereferenced here because protectedPauseIdentity() was not null above.
    const auto target
        = forwardProtection_->correctiveTarget(position, core_->state().duration, shownAtSettlement(publicationSerial));
    recordReconciliation(position, target);
    if (!target) {
        return false;
    }
    const auto identity = protectedPauseIdentity();
    if (!identity) {
        return false;
    }
    // Cleared before the correction begins, so that a draw of the rejected frame cannot hold it
    // and complete the pause meanwhile.
    presentationTarget_.reset();
    host->beginCorrection(*identity, *target, std::nullopt);
    return true;
}

// The correction fields follow the protection's phase, not the argument. While correcting,
// initialE is the engine position stored when the correction began; otherwise it falls back to the
// final position, or null without one.
PlaybackTracePayload StablePauseTransition::reconciliationPayload(std::optional<double> finalPosition) const
{
    if (!forwardProtection_) {
        return {};
    }
    const auto orNull = [](std::optional<double> value) {
        return value ? PlaybackTraceValue(*value) : PlaybackTraceValue::null();
    };
    const auto* correcting = std::get_if<ForwardPauseProtection::Correcting>(&forwardProtection_->phase());
    return {
        { "D", orNull(forwardProtection_->furthestDisplayed()) },
        { "correctionRequired", correcting != nullptr },
        { "initialE", correcting ? PlaybackTraceValue(correcting->initialEnginePosition) : orNull(finalPosition) },
        { "correctiveTarget", correcting ? PlaybackTraceValue(correcting->target) : PlaybackTraceValue::null() },
        { "finalSettledPosition", orNull(finalPosition) },
    };
}

void StablePauseTransition::recordReconciliation(double position, std::optional<double> target) const
{
    const auto identity = protectedPauseIdentity();
    if (!identity) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.pauseReconciliation", [&] {
        PlaybackTracePayload payload = reconciliationPayload(std::nullopt);
        // The payload was built without a final position, so initialE is null unless a correction
        // is under way. For a pause at 12.0 that needs none, 12.0 is filled in here while
        // correctiveTarget and finalSettledPosition stay null.
        if (payload["initialE"] == PlaybackTraceValue::null()) {
            payload["initialE"] = position;
        }
        payload["mediaSessionID"] = identity->transport.mediaSessionID().rawValue().toString();
        payload["anchorGeneration"] = identity->anchorGeneration; // clamped to the signed range
        return PlaybackTraceEvent {
            .generationID = identity->transport.generation().rawValue(),
            .position = position,
            .requestedPosition = target,
            .payload = std::move(payload),
        };
    });
}

// Reached with the frame held, or directly when there is no video. The result must not refer to
// presentationTarget_ itself, which is reset below while the result is still in use.
void StablePauseTransition::completeOrdinarySettlement(const Result& result)
{
    const auto host = host_.lock();
    const auto movement = engineDrivenMovement_.lock();
    if (!host || !movement || settlement_.activeGeneration() != result.generation || presentationTarget_ != result) {
        return;
    }
    // The token, the protection's identity and the pending anchor are captured before any call
    // out, so that a pause begun from a callback can be told from the one being completed.
    const auto token = pendingTransportToken_;
    const auto protectedIdentity
        = forwardProtection_ ? std::optional(forwardProtection_->identity()) : std::nullopt;
    const auto settlement = anchors_.pending();
    const auto unchanged = [&] {
        // Compares generation() and not activeGeneration(), because the settlement has already
        // been completed when this is first asked.
        return settlement_.generation() == result.generation && anchors_.pending() == settlement
            && pendingTransportToken_ == token;
    };

    presentationTarget_.reset();
    settlement_.complete(result.generation);
    stateChanged();
    // The state callback may have started or cancelled a pause; going on would then complete the
    // wrong handoff.
    if (!unchanged()) {
        return;
    }
    continueDecoderPipeline(settlement, result, *host, *movement);
    if (token) {
        // A refused completion means a newer handoff owns the transport: no
        // anchor, and the protection stays for it.
        if (!host->completeTransportHandoff(*token) || !unchanged()) {
            return;
        }
        // The member is cleared before the anchor is established; the captured copy still tells
        // establishAnchor() which pause it belongs to.
        pendingTransportToken_.reset();
    }
    if (settlement && anchors_.pending() == settlement && isPauseReason(settlement->reason)) {
        // An ordinary pause is anchored where the engine stopped, a logical one where it was asked
        // to be. With a proposed 90.0 and an engine at 89.96, the logical anchor is 90.0; without
        // a proposal the host's authoritative position is used.
        double position = result.enginePosition;
        if (settlement->reason == Reason::logicalPause) {
            position = settlement->proposedPosition.value_or(host->authoritativePosition());
        }
        establishAnchor(*settlement, position, result.publicationSerial, movement->pipelineLineageID(), token);
    }
    const auto identityNow = forwardProtection_ ? std::optional(forwardProtection_->identity()) : std::nullopt;
    // Dropped only if it is still the protection seen on entry. One installed for a newer pause
    // during the calls above has another identity and survives.
    if (identityNow == protectedIdentity) {
        forwardProtection_.reset();
    }
    // Comes last, so that the queued work finds the handoff ended and the anchor, if any, in
    // place.
    host->sendPendingPositionWork();
}

void StablePauseTransition::continueDecoderPipeline(const std::optional<Pending>& settlement, const Result& result,
    StablePauseTransitionHost& host, EngineDrivenMovement& movement)
{
    // The order of the conditions matters: the movement is asked to preserve its pipeline only
    // once the reason and the hold already allow it. If any condition fails, both the pipeline and
    // the lease are given up, so no lease outlives its pipeline.
    const bool preserved = settlement && settlement->reason == Reason::ordinaryPause && presentationIsHeld()
        && movement.preservePausedPipeline(host.authoritativePosition(),
            core_->authoritativePositionLineageID(), result.decoderConfiguration);
    if (!preserved) {
        movement.discardPreservedPipeline();
        continuation_.reset();
        return;
    }
    const auto& progress = movement.confirmedProgress();
    // The lease carries the rate playback was confirmed to run at, which may differ from the
    // preferred speed; that is used only when no progress was confirmed.
    continuation_ = movement.continuationLease(mediaSessionID_(), PlaybackDirection::forward,
        progress ? progress->rate : core_->preferredSpeed());
}

void StablePauseTransition::cancelOrdinarySettlement(bool releaseHold)
{
    // Both are read before cancel(): the identity depends on an active settlement, and without it
    // the correction running for this pause could not be cancelled.
    const std::uint64_t generation = settlement_.generation();
    const auto identity = settlementIdentity();
    settlement_.cancel();
    stateChanged();
    presentationTarget_.reset();
    forwardProtection_.reset();
    if (const auto host = host_.lock(); identity && host) {
        host->cancelCorrection(*identity);
    }
    // The token is only traced, not cleared, and the pending anchor is left alone too. A caller
    // that abandons the whole pause has to drop them itself.
    if (pendingTransportToken_) {
        const TransportOperationToken token = *pendingTransportToken_;
        PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.pauseSettlementCancelled", [&] {
            return PlaybackTraceEvent {
                .generationID = token.generation().rawValue(),
                .payload = { { "mediaSessionID", token.mediaSessionID().rawValue().toString() } },
            };
        });
    }
    if (releaseHold && presentationIsHeld()) {
        if (const auto presentation = presentation_.lock()) {
            // The release names the settled pause of the generation being cancelled, even though
            // presentationIsHeld() also accepts a hold of an engine-driven transition.
            presentation->releaseFramePresentation(FramePresentationHoldOwner::settledPause(generation), false);
        }
    }
}

// Only the old target is dropped; the anchor, the token and the protection are managed separately.
// The returned generation is what later samples must carry to be accepted.
std::uint64_t StablePauseTransition::beginOrdinarySettlement()
{
    presentationTarget_.reset();
    const std::uint64_t generation = settlement_.begin();
    stateChanged();
    return generation;
}

void StablePauseTransition::takeGoalDirectedPresentationOwnership()
{
    // The settlement is cancelled without releasing its own hold, since the release below names no
    // owner and covers the picture whoever holds it.
    cancelOrdinarySettlement(false);
    if (const auto movement = engineDrivenMovement_.lock()) {
        movement->discardPreservedPipeline();
    }
    if (const auto presentation = presentation_.lock()) {
        presentation->releaseFramePresentation(std::nullopt, false);
    }
}

FramePresentationHold StablePauseTransition::takeFrameNavigationPresentationOwnership()
{
    // The old hold is not released first: the picture is asked to pass straight to the native
    // frame step. An empty hold is returned when there is no presentation.
    cancelOrdinarySettlement(false);
    if (const auto movement = engineDrivenMovement_.lock()) {
        movement->discardPreservedPipeline();
    }
    const auto presentation = presentation_.lock();
    if (!presentation) {
        return {};
    }
    return presentation->holdPresentation(FramePresentationHoldOwner::nativeFrameStep());
}

void StablePauseTransition::playheadPresented(const PresentedPlayheadSample& sample)
{
    // A sample counts only while the protected pause is the one in progress, so a playhead drawn
    // for another pause cannot shift what this one is judged by.
    if (protectedPauseIdentity() && forwardProtection_) {
        forwardProtection_->observe(sample);
    }
}

void StablePauseTransition::completeRequest(bool established)
{
    if (!activeRequest_) {
        return;
    }
    // Moved out and cleared before the call, so the completion can ask for a new stable pause
    // without that request being erased on return.
    auto completion = std::move(activeRequest_->completion);
    activeRequest_.reset();
    if (completion) {
        completion(established);
    }
}

void StablePauseTransition::transitionToStablePaused(std::function<void(bool)> completion)
{
    // Already stable: no pause is requested and an outstanding request stays untouched. The
    // completion is called directly here, so it must not be empty.
    if (stableAnchorIsAvailable && core_->userFacingState() == UserFacingPlaybackState::paused
        && stableAnchorIsAvailable()) {
        completion(true);
        return;
    }
    if (requestPause) {
        requestPause();
    }
    // Read after requestPause(), which may have opened a settlement or left nothing to settle.
    // With none pending, the answer is whether an anchor is available right now.
    const auto generation = currentSettlementGeneration ? currentSettlementGeneration() : std::nullopt;
    if (!generation) {
        completion(stableAnchorIsAvailable && stableAnchorIsAvailable());
        return;
    }
    // One request is kept at a time; the earlier one is told false before the new one is tied to
    // its settlement generation.
    completeRequest(false);
    activeRequest_ = Request { *generation, std::move(completion) };
}

void StablePauseTransition::cancel() { completeRequest(false); }

std::optional<EngineDrivenContinuationLease> StablePauseTransition::consumeContinuation(
    const std::function<bool(const EngineDrivenContinuationLease&)>& isCompatible)
{
    // An incompatible lease is not consumed; it stays for a later caller or until it is
    // invalidated.
    if (!continuation_ || !isCompatible || !isCompatible(*continuation_)) {
        return std::nullopt;
    }
    auto lease = std::move(continuation_);
    // Moving from an optional leaves it engaged, so without this reset the same lease could be
    // handed out twice.
    continuation_.reset();
    return lease;
}

void StablePauseTransition::resetForMediaReplacement()
{
    completeRequest(false);
    // Has to run before the anchors and the token are cleared: cancelling a running correction
    // needs the identity built from both. The picture hold is not released here.
    cancelOrdinarySettlement(false);
    presentationTarget_.reset();
    resetAnchors();
    waiters_.cancelAll();
    continuation_.reset();
    pendingTransportToken_.reset();
}

} // namespace orvan
