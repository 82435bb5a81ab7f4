#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include <utility>

// The paused destination of a transport handoff: the pause it becomes, and
// the road its settlement takes from where the playhead was coming from.
namespace orvan {

void StablePauseTransition::beginTransportHandoff(const PlaybackHandoff& given, MPVPlaybackCommanding& commands,
    PlaybackTransportSession& transport)
{
    const auto host = host_.lock();
    const auto presentation = presentation_.lock();
    const auto movement = engineDrivenMovement_.lock();
    if (!host || !presentation || !movement) {
        return;
    }
    // The host calls below may move the session's handoff on; this one stays
    // as it was given.
    const PlaybackHandoff handoff = given;
    const TransportOperationToken& token = handoff.token();
    const bool logical = handoff.anchor().origin == PlaybackTransportAnchor::Origin::logicalPosition;

    cancelOrdinarySettlement(true);
    host->beginTransportAnchorSettlement(logical ? Reason::logicalPause : Reason::ordinaryPause,
        handoff.anchor().position);
    host->revokeAppDrivenMovement();
    movement->cancelStartup();
    commands.invalidate(token.generation().rawValue());
    movement->discardPreservedPipeline();
    pendingTransportToken_ = token;
    PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.pauseSettlementBegan", [&] {
        return PlaybackTraceEvent {
            .generationID = token.generation().rawValue(),
            .position = handoff.anchor().position,
            .payload = {
                { "mediaSessionID", token.mediaSessionID().rawValue().toString() },
                { "pauseSource", logical ? "logicalPosition" : "engineProgress" },
            },
        };
    });

    if (logical) {
        beginLogicalPause(handoff, commands, transport, *presentation);
    } else {
        beginEnginePause(handoff, *host);
    }
}

// The engine stops where it is; polling settles the pause and completes the
// handoff. Only forward playback can have drawn a playhead the pause could
// roll back behind.
void StablePauseTransition::beginEnginePause(const PlaybackHandoff& handoff, StablePauseTransitionHost& host)
{
    beginOrdinarySettlement();
    const auto& source = handoff.source();
    const auto rate = source.rate();
    const auto& pending = anchors_.pending();
    if (source.family() == PlaybackTransportFamily::primaryClock && rate && *rate > 0 && pending) {
        forwardProtection_ = ForwardPauseProtection(PauseOperationIdentity { handoff.token(), pending->generation },
            displayedPlayhead_());
    }
    setEnginePaused_(true);
    host.cancelHardwareRestoration();
}

// The engine was not where the picture is: the picture stays while the
// engine is made ordinary again and seeked exactly to the logical position.
// No settlement is active meanwhile, so polled samples are ignored.
void StablePauseTransition::beginLogicalPause(const PlaybackHandoff& handoff, MPVPlaybackCommanding& commands,
    PlaybackTransportSession& transport, MainViewPresentation& presentation)
{
    const TransportOperationToken& token = handoff.token();
    presentation.holdPresentation(FramePresentationHoldOwner::engineDrivenTransition(token));
    transport.preparationBegan(token);
    commands.prepareEngineStartup(token.generation().rawValue(), handoff.anchor().position,
        core_->preferredSpeed(),
        [weak = weak_from_this(), weakTransport = transport.weak_from_this(), handoff](MPVSeekResult result) {
            MainThread::post([weak, weakTransport, handoff, result = std::move(result)] {
                const auto self = weak.lock();
                const auto transport = weakTransport.lock();
                if (self && transport) {
                    self->logicalPausePrepared(handoff, result, *transport);
                }
            });
        });
}

void StablePauseTransition::logicalPausePrepared(const PlaybackHandoff& handoff, const MPVSeekResult& result,
    PlaybackTransportSession& transport)
{
    const auto host = host_.lock();
    const TransportOperationToken& token = handoff.token();
    // A newer handoff took the pause over.
    if (!host || pendingTransportToken_ != token) {
        return;
    }
    if (const auto evidence = result.evidence()) {
        transport.awaitingDestinationEvidence(token);
        beginOrdinarySettlement();
        // The preparation already was the exact seek a correction would make.
        if (const auto identity = settlementIdentity()) {
            host->beginCorrection(*identity, handoff.anchor().position, evidence);
        }
        return;
    }
    // Evidence of a failed or outdated preparation proves nothing about the
    // frame: the engine only stays paused, and the picture held.
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "transport.pausePreparationFallback",
        PlaybackTraceEvent { .generationID = token.generation().rawValue(), .position = handoff.anchor().position });
    setEnginePaused_(true);
}

} // namespace orvan
