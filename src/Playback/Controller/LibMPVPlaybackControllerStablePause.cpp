#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include <cmath>
#include <utility>

// The controller as the stable pause's host: what the pause reads of the
// playback and does to it, the anchor settlements the controller opens, and
// the publication of every anchor established, checked against the frame
// that is actually drawn.
namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;

bool isPauseReason(Reason reason) { return reason == Reason::ordinaryPause || reason == Reason::logicalPause; }

std::string text(const MediaSessionID& id) { return id.rawValue().toString(); }

} // namespace

// MARK: - What the pause reads

double LibMPVPlaybackController::stablePauseAuthoritativePosition() { return authoritativePosition(); }

// MARK: - Corrections

bool LibMPVPlaybackController::positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const
{
    if (stablePauseTransition_->settlementIdentity() != identity || !mediaSession_) {
        return false;
    }
    const auto transport = mediaSession_->transport().state();
    const auto* handoff = transport.handoff();
    return handoff && handoff->token() == identity.transport
        && handoff->destination().family() == PlaybackTransportFamily::paused;
}

void LibMPVPlaybackController::positionPauseCorrectionSettled(const PauseOperationIdentity& identity,
    const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
{
    stablePauseTransition_->correctionSettled(identity, child, position, publicationSerial);
}

// A correction seeks away from the paused pipeline: nothing may continue on
// it afterwards. A correction no longer wanted leaves the pipeline alone.
void LibMPVPlaybackController::stablePauseBeginCorrection(const PauseOperationIdentity& identity, double target,
    const std::optional<MPVDecoderFrameEvidence>& preparedEvidence)
{
    if (!positionPauseCorrectionIsCurrent(identity)) {
        return;
    }
    dropEnginePipeline();
    positionOperations().correctPause(identity, target, preparedEvidence);
}

void LibMPVPlaybackController::stablePauseCancelCorrection(const PauseOperationIdentity& identity)
{
    positionOperations().cancelPauseCorrection(identity);
}

// MARK: - What the pause does

void LibMPVPlaybackController::stablePauseCommitAuthoritativePosition(double position,
    std::optional<std::uint64_t> lineageID)
{
    core_->commitPosition(position, lineageID);
}

bool LibMPVPlaybackController::stablePauseCompleteTransportHandoff(const TransportOperationToken& token)
{
    return mediaSession().transport().completePausedDestination(token);
}

void LibMPVPlaybackController::stablePauseBeginTransportAnchorSettlement(Reason reason, double position)
{
    beginStableAnchorSettlement(reason, position);
}

void LibMPVPlaybackController::stablePauseRevokeAppDrivenMovement()
{
    stopAppDrivenMovement();
}

void LibMPVPlaybackController::stablePauseCancelHardwareRestoration() { cancelHardwareDecodingRestoration(); }

void LibMPVPlaybackController::stablePauseSendPendingPositionWork()
{
    auto& operations = positionOperations();
    operations.sendPositionSeekIfPossible();
    operations.sendNextInteractiveSeek();
}

// MARK: - Anchor settlements

StablePauseTransition::Pending LibMPVPlaybackController::beginStableAnchorSettlement(Reason reason,
    std::optional<double> proposedPosition)
{
    const auto pending = stablePauseTransition_->beginAnchorSettlement(mediaSession().id(), reason, proposedPosition);
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.settlementBegan", [&] {
        return PlaybackTraceEvent {
            .generationID = pending.generation,
            .position = authoritativePosition(),
            .requestedPosition = proposedPosition,
            .publicationSerial = mainPresentation_->traceSnapshot().drawnPublicationSerial,
            .payload = { { "reason", rawValue(reason) }, { "mediaSessionID", text(pending.mediaSessionID) } },
        };
    });
    return pending;
}

void LibMPVPlaybackController::establishStableAnchor(const StablePauseTransition::Pending& pending, double position,
    std::optional<std::uint64_t> publicationSerial, std::optional<std::uint64_t> lineageID,
    const std::optional<TransportOperationToken>& pauseToken)
{
    stablePauseTransition_->establishAnchor(pending, position, publicationSerial, lineageID, pauseToken);
}

// MARK: - Anchor publication

void LibMPVPlaybackController::stablePausePublishAnchor(const StablePlaybackAnchor& anchor, Reason reason,
    std::optional<std::uint64_t> lineageID, const std::optional<TransportOperationToken>& pauseToken)
{
    if (reason == Reason::frameNavigation) {
        core_->editState().isAtEnd = core_->state().duration > 0 && anchor.position >= core_->state().duration;
    }
    core_->commitPosition(anchor.position, lineageID);
    // A pause token of another media session names no pause of this one.
    if (isPauseReason(reason) && pauseToken && pauseToken->mediaSessionID() == anchor.mediaSessionID) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.pauseSettled", [&] {
            // The pause's protection is still in place while its anchor is
            // published, so this shows what protected the pause that settled.
            PlaybackTracePayload payload = stablePauseTransition_->reconciliationPayload(anchor.position);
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
    if (onStableAnchorEstablished_) {
        onStableAnchorEstablished_(anchor.position);
    }
}

void LibMPVPlaybackController::stablePauseDidEstablishAnchor(const StablePlaybackAnchor& anchor, Reason reason)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.stableEstablished", [&] {
        return PlaybackTraceEvent {
            .generationID = anchor.generation,
            .position = anchor.position,
            // Sound alone shows no frame: its anchor's serial (0) names none,
            // and no rule of a shown frame applies to it.
            .publicationSerial = core_->state().isAudioOnly() ? std::nullopt : anchor.publicationSerial,
            .payload = {
                { "reason", rawValue(reason) },
                { "mediaSessionID", text(anchor.mediaSessionID) },
                { "requiresVideoFrame", core_->state().hasVideo() },
            },
        };
    });
    assertStablePausedAnchorIfApplicable(anchor);
}

// Only records: a paused anchor whose frame is not the one drawn is a fault
// to find in the trace, not one to mend here.
void LibMPVPlaybackController::assertStablePausedAnchorIfApplicable(const StablePlaybackAnchor& anchor)
{
    const auto transport = mediaSession().transport().state();
    const auto* mode = transport.stableMode();
    const auto* handoff = transport.handoff();
    const bool pausing = (mode && mode->family() == PlaybackTransportFamily::paused)
        || (handoff && handoff->destination().family() == PlaybackTransportFamily::paused);
    // Without video no frame is shown, so none can differ from the anchor.
    if (!pausing || !anchor.publicationSerial || core_->state().isAudioOnly() || !PlaybackTrace::shared().isEnabled()) {
        return;
    }
    const auto drawn = mainPresentation_->traceSnapshot().drawnPublicationSerial;
    const auto visible = mainPresentation_->sampledPosition(drawn, std::nullopt);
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

} // namespace orvan
