#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseHost.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;

bool isPauseReason(Reason reason) { return reason == Reason::ordinaryPause || reason == Reason::logicalPause; }

std::string text(const MediaSessionID& id) { return id.rawValue().toString(); }

// Every answer comes on a later turn of the main loop, never inside the call
// that asked, also when it is known at once.
void answer(const Continuation<bool>& completion, bool established)
{
    MainThread::post([completion, established] { completion.resume(established); });
}

} // namespace

PlaybackPauseExecutor::PlaybackPauseExecutor(Collaborators collaborators)
    : callbackHold_(std::shared_ptr<PlaybackPauseExecutor>(collaborators.host.lock(), this))
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , teardown_(collaborators.teardown)
    , projector_(collaborators.projector)
    , transport_(collaborators.transport)
    , core_(collaborators.core)
    , engine_(collaborators.engine)
    , scheduler_(collaborators.scheduler)
    , mediaLoad_(collaborators.mediaLoad)
    , renderView_(collaborators.renderView)
    , tracking_(collaborators.tracking)
    , presentation_(std::move(collaborators.presentation))
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , frameStepping_(std::move(collaborators.frameStepping))
    , neighbouringFrames_(std::move(collaborators.neighbouringFrames))
{
    wireStablePause();
    wireHooks();
}

void PlaybackPauseExecutor::wireStablePause()
{
    const auto weak = callbackHold_;
    auto& stablePause = *stablePause_;
    stablePause.stableAnchorIsAvailable = [weak] {
        const auto self = weak.lock();
        return self && self->projector_.internalPlaybackState().as<StablePausedState>() != nullptr;
    };
    stablePause.currentSettlementGeneration = [weak]() -> std::optional<std::uint64_t> {
        const auto self = weak.lock();
        const auto& pending = self ? self->stablePause_->pendingAnchor() : std::nullopt;
        return pending ? std::optional(pending->generation) : std::nullopt;
    };
    stablePause.onInternalStateChange = [weak] {
        if (const auto self = weak.lock()) {
            self->components_.observationPublisher().publishDiagnostics();
        }
    };
    stablePause.connect(std::weak_ptr<StablePauseTransitionHost>(weak), presentation_, engineDrivenMovement_);
}

// MARK: - Corrections

bool PlaybackPauseExecutor::pauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const
{
    // A media session made by this reading has no handoff yet: no
    // correction is current then.
    if (stablePause_->settlementIdentity() != identity) {
        return false;
    }
    const auto transport = components_.mediaSession().transport().state();
    const auto* handoff = transport.handoff();
    return handoff && handoff->token() == identity.transport
        && handoff->destination().family() == PlaybackTransportFamily::paused;
}

void PlaybackPauseExecutor::pauseCorrectionSettled(const PauseOperationIdentity& identity,
    const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
{
    stablePause_->correctionSettled(identity, child, position, publicationSerial);
}

// A correction seeks away from the paused pipeline: nothing may continue on
// it afterwards. A correction no longer wanted leaves the pipeline alone.
void PlaybackPauseExecutor::beginCorrection(const PauseOperationIdentity& identity, double target,
    const std::optional<MPVDecoderFrameEvidence>& preparedEvidence)
{
    if (!pauseCorrectionIsCurrent(identity)) {
        return;
    }
    teardown_.dropEnginePipeline();
    components_.positionOperations().correctPause(identity, target, preparedEvidence);
}

void PlaybackPauseExecutor::cancelCorrection(const PauseOperationIdentity& identity)
{
    components_.positionOperations().cancelPauseCorrection(identity);
}

// MARK: - What the pause reads and does

double PlaybackPauseExecutor::authoritativePosition() { return projector_.positionProjection(std::nullopt).position; }

void PlaybackPauseExecutor::commitAuthoritativePosition(double position, std::optional<std::uint64_t> lineageID)
{
    core_.commitPosition(position, lineageID);
}

bool PlaybackPauseExecutor::completeTransportHandoff(const TransportOperationToken& token)
{
    return components_.mediaSession().transport().completePausedDestination(token);
}

void PlaybackPauseExecutor::beginTransportAnchorSettlement(Reason reason, double position)
{
    beginStableAnchorSettlement(reason, position);
}

void PlaybackPauseExecutor::revokeAppDrivenMovement() { teardown_.stopAppDrivenMovement(); }

void PlaybackPauseExecutor::cancelHardwareRestoration() { components_.hardwareDecodingRestoration().cancel(); }

void PlaybackPauseExecutor::sendPendingPositionWork()
{
    auto& operations = components_.positionOperations();
    operations.sendPositionSeekIfPossible();
    operations.sendNextInteractiveSeek();
}

// MARK: - Anchor settlements

StablePauseTransition::Pending PlaybackPauseExecutor::beginStableAnchorSettlement(Reason reason,
    std::optional<double> proposedPosition)
{
    const auto pending = stablePause_->beginAnchorSettlement(components_.mediaSession().id(), reason, proposedPosition);
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.settlementBegan", [&] {
        return PlaybackTraceEvent {
            .generationID = pending.generation,
            .position = authoritativePosition(),
            .requestedPosition = proposedPosition,
            .publicationSerial = presentation_->traceSnapshot().drawnPublicationSerial,
            .payload = { { "reason", rawValue(reason) }, { "mediaSessionID", text(pending.mediaSessionID) } },
        };
    });
    return pending;
}

// MARK: - Anchor publication

void PlaybackPauseExecutor::publishAnchor(const StablePlaybackAnchor& anchor, Reason reason,
    std::optional<std::uint64_t> lineageID, const std::optional<TransportOperationToken>& pauseToken)
{
    if (reason == Reason::frameNavigation) {
        core_.editState().isAtEnd = core_.state().duration > 0 && anchor.position >= core_.state().duration;
    }
    core_.commitPosition(anchor.position, lineageID);
    // A pause token of another media session names no pause of this one.
    if (isPauseReason(reason) && pauseToken && pauseToken->mediaSessionID() == anchor.mediaSessionID) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.pauseSettled", [&] {
            // The pause's protection is still in place while its anchor is
            // published, so this shows what protected the pause that settled.
            PlaybackTracePayload payload = stablePause_->reconciliationPayload(anchor.position);
            payload["mediaSessionID"] = text(pauseToken->mediaSessionID());
            payload["anchorGeneration"] = anchor.generation;
            payload["pauseSource"] = reason == Reason::logicalPause ? "logicalPosition" : "engineProgress";
            return PlaybackTraceEvent {
                .generationID = pauseToken->generation().rawValue(),
                .position = anchor.position,
                .publicationSerial = anchor.publicationSerial,
                .payload = std::move(payload),
            };
        });
    }
    host_.stableAnchorEstablished(anchor.position);
}

void PlaybackPauseExecutor::didEstablishAnchor(const StablePlaybackAnchor& anchor, Reason reason)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.stableEstablished", [&] {
        return PlaybackTraceEvent {
            .generationID = anchor.generation,
            .position = anchor.position,
            // Sound alone shows no frame: its anchor's serial (0) names none,
            // and no rule of a shown frame applies to it.
            .publicationSerial = core_.state().isAudioOnly() ? std::nullopt : anchor.publicationSerial,
            .payload = {
                { "reason", rawValue(reason) },
                { "mediaSessionID", text(anchor.mediaSessionID) },
                { "requiresVideoFrame", core_.state().hasVideo() },
            },
        };
    });
    assertStablePausedAnchorIfApplicable(anchor);
}

// Only records: a paused anchor whose frame is not the one drawn is a fault
// to find in the trace, not one to mend here.
void PlaybackPauseExecutor::assertStablePausedAnchorIfApplicable(const StablePlaybackAnchor& anchor)
{
    const auto transport = components_.mediaSession().transport().state();
    const auto* mode = transport.stableMode();
    const auto* handoff = transport.handoff();
    const bool pausing = (mode && mode->family() == PlaybackTransportFamily::paused)
        || (handoff && handoff->destination().family() == PlaybackTransportFamily::paused);
    // Without video no frame is shown, so none can differ from the anchor.
    if (!pausing || !anchor.publicationSerial || core_.state().isAudioOnly() || !PlaybackTrace::shared().isEnabled()) {
        return;
    }
    const auto drawn = presentation_->traceSnapshot().drawnPublicationSerial;
    const auto visible = presentation_->sampledPosition(drawn, std::nullopt);
    const auto difference = [&] { return PlaybackTraceValue(std::fabs(*visible - anchor.position)); };
    if (drawn != anchor.publicationSerial) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "invariant.stablePausedAnchorMismatch",
            PlaybackTraceEvent {
                .generationID = anchor.generation,
                .position = anchor.position,
                .publicationSerial = anchor.publicationSerial,
                .payload = {
                    { "visiblePublicationSerial", traceValueOrNull(drawn) },
                    { "visiblePosition", traceValueOrNull(visible) },
                    { "difference", visible ? difference() : PlaybackTraceValue::null() },
                },
            });
        return;
    }
    if (visible) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.positionSkewObserved",
            PlaybackTraceEvent {
                .generationID = anchor.generation,
                .position = anchor.position,
                .publicationSerial = anchor.publicationSerial,
                .payload = { { "visiblePositionSample", *visible }, { "difference", difference() } },
            });
    }
}

// MARK: - Waits for a stable anchor

// Callers that must know the picture has come to rest (the automated
// diagnostics between their steps) wait for a stable anchor: the settled
// pause on the frame that is drawn. A pause that already rests where they
// want answers at once; otherwise the stable pause's waiters answer when an
// anchor is established, the time limit runs out or the waits are cancelled.
void PlaybackPauseExecutor::waitForStableAnchor(std::optional<double> target, Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    const auto anchor = projector_.internalPlaybackState().currentStablePausedAnchor();
    if (anchor
        && (!target
            || std::abs(anchor->position - *target) <= StablePlaybackAnchorWaitCoordinator::targetTolerance)) {
        answer(completion, true);
        return;
    }
    const double timeout = AppPolicy::Experimental::automatedPlaybackDiagnosticsStableAnchorTimeout();
    stablePause_->waitForAnchor(components_.mediaSession().id(), target, timeout,
        StablePlaybackAnchorWaitCoordinator::Completion(
            [completion = std::move(completion), target, timeout](StablePlaybackAnchorWaitResult result) {
                if (result == StablePlaybackAnchorWaitResult::timedOut && target) {
                    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.waitTimedOut", [&] {
                        return PlaybackTraceEvent {
                            .requestedPosition = target,
                            .payload = { { "timeout", timeout } },
                        };
                    });
                }
                answer(completion, result == StablePlaybackAnchorWaitResult::established);
            }),
        cancellation);
}

} // namespace orvan
