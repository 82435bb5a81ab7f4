#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Platform/MainThread.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Rendering/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <mpv/client.h>

// Lost decoder evidence: when the engine's own events can no longer prove
// where a command left the decoder, the domain refuses every further native
// operation until a media boundary. The playback answers with one: it
// reloads the same file where it stood, restores the engine's selections
// (after the file loaded), acquires the position again, and counts itself
// recovered once a fresh picture of its own is drawn, or, without video,
// once a position operation settles. A second loss on the way gives up.
namespace orvan {

// The loss is told on the decoder queue; all of the answer runs on the main
// thread.
void LibMPVPlaybackController::installEvidenceLossHandler()
{
    decoderExecution_->setEvidenceLossHandler([weak = weak_from_this()](const Uuid& identity) {
        MainThread::post([weak, identity] {
            if (const auto self = weak.lock()) {
                self->recoverLostDecoderEvents(identity);
            }
        });
    });
}

void LibMPVPlaybackController::recoverLostDecoderEvents(const Uuid& identity)
{
    // A load or a stop since the loss already retired the boundary.
    if (!decoderExecution_->retainsBoundary(identity) || !core_->state().url || !engine_->handle()
        || mediaLoad_.awaitingPausedSeek()) {
        return;
    }
    const auto url = *core_->state().url;
    if (mediaLoad_.isRecoveringDecoder()) {
        commandWorker().command("stop");
        didFailLoad(url, MPV_ERROR_GENERIC, "Playback could not recover from missing decoder events.",
            "repeatedNativeFailure");
        return;
    }
    if (!mediaLoad_.pendingURL() || !mediaLoad_.fileIsLoaded()) {
        return;
    }

    const double position = positionProjection(std::nullopt).position;
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryReloadRequested", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .payload = { { "decoderCore", decoderExecution_->identity().toString() },
                // As the domain names the lost boundary.
                { "recoveryIdentity", identity.toString() } },
        };
    });
    const auto number = mediaLoad_.begin(url, true, engine_->renderUpdates().currentSerial(), true);
    resetForLoad(position, true);
    // The picture on screen stays until the reloaded file has one of its own.
    renderView_.holdFramePresentation(FramePresentationHoldOwner::frameNavigation());
    engine_->setFlag("pause", true);
    engine_->writeProperty("play-direction", "forward");
    engine_->writeRate("speed", core_->preferredSpeed());
    commandWorker().command("stop");

    auto arguments = loadFileArguments(url, std::nullopt);
    arguments.push_back("start=" + DecimalText::shortest(position));
    sendLoadFile(url, std::move(arguments), number);
    publishState();
}

// What completes a recovery is decided by the caller: a fresh causal draw
// (video) or a settled position (audio only).
void LibMPVPlaybackController::completeDecoderRecoveryIfNeeded(const std::string& reason)
{
    if (!mediaLoad_.completeDecoderRecoveryAcquisition()) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryCompleted", [&] {
        return PlaybackTraceEvent {
            .position = positionProjection(std::nullopt).position,
            .payload = { { "reason", reason }, { "decoderCore", decoderExecution_->identity().toString() } },
        };
    });
}

// Only a picture this playback's own decoder produced for a command of the
// current media proves the reloaded engine decodes again.
void LibMPVPlaybackController::completeDecoderRecoveryOnDraw(const std::optional<FramePublicationOrigin>& origin)
{
    const auto* capture = origin ? origin->capture() : nullptr;
    if (mediaLoad_.decoderRecoveryIsAcquiring() && capture
        && capture->provenance.mediaSessionID() == mediaSession().id()
        && capture->evidence.ticket.belongs(decoderExecution_.get())) {
        completeDecoderRecoveryIfNeeded("freshCausalDraw");
    }
}

// Only a record: the caller's own reset ends the recovery.
void LibMPVPlaybackController::recordDecoderRecoveryCancellationIfNeeded(const std::string& reason)
{
    if (!mediaLoad_.isRecoveringDecoder()) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryCancelled", [&] {
        return PlaybackTraceEvent {
            .payload = { { "reason", reason }, { "decoderCore", decoderExecution_->identity().toString() } },
        };
    });
}

} // namespace orvan
