/*
 * Decides whether a handoff into engine-driven playback continues the present decoder pipeline or
 * begins a fresh one, and carries either through to a confirmed start. The token ties the steps
 * together: it is the active token of the movement's start-up record, its generation marks the
 * engine commands, and it names the owner of the held picture. A start is established, with its
 * anchor and publication baseline, before the engine is let go. Observed positions and published
 * frames are then fed to the movement, and a confirmation it returns goes to the host.
 */
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"

#include <utility>

namespace orvan {

namespace {

using Establishment = EngineDrivenMovementStartup::Establishment;

// A pipeline preserved by a pause plays on only with the pause's own lease;
// one reached from the logical clock was never the engine's to continue.
bool reusesPipeline(const PlaybackHandoff& handoff, const EngineDrivenPipelineCompatibility& compatibility,
    bool continuationAvailable)
{
    // The lease matters for one source alone: a compatible preserved paused pipeline without a
    // lease starts fresh, while a compatible pipeline from another source is reused even when no
    // lease was found.
    return handoff.source().family() != PlaybackTransportFamily::logicalClock && compatibility.mayReuse()
        && (continuationAvailable || compatibility.source != EngineDrivenPipelineSource::preservedPausedPipeline);
}

// Records the inputs beside the choice, so a fresh start can be explained from the trace:
// sourcePauseHold true with continuationAvailable false is enough to rule out reuse, even if
// pipelineCompatible is true.
void traceSelection(const PlaybackHandoff& handoff, const EngineDrivenPipelineCompatibility& compatibility,
    bool reuse, bool continuationAvailable, bool startsAtLoadedBeginning)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "transport.engineStartupSelected", [&] {
        return PlaybackTraceEvent {
            .generationID = handoff.token().generation().rawValue(),
            .position = handoff.anchor().position,
            .payload = {
                { "establishment", reuse ? "preservedPipeline" : "fresh" },
                { "source", rawValue(compatibility.source) },
                { "sourcePauseHold", compatibility.source == EngineDrivenPipelineSource::preservedPausedPipeline },
                { "continuationAvailable", continuationAvailable },
                { "pipelineCompatible", compatibility.mayReuse() },
                { "startsAtLoadedBeginning", startsAtLoadedBeginning },
            },
        };
    });
}

// Video confirms a start only with a published frame that shows it.
bool requiresPublication(const PlaybackCoreReading& core) { return core.state().hasVideo(); }

// Only publications after this serial can show the start's movement; audio
// needs none.
std::optional<std::uint64_t> publicationBaseline(EngineDrivenStartupHost& host, const PlaybackCoreReading& core,
    const TransportOperationToken& token)
{
    // No baseline comes back for audio, and none for video whose view is gone, so an empty result
    // alone does not say that no frame is needed.
    if (!requiresPublication(core)) {
        return std::nullopt;
    }
    auto* view = host.engineStartupRenderView();
    return view ? std::optional(view->establishMovementPublicationBaseline(token)) : std::nullopt;
}

} // namespace

// The host is held weakly, so this object does not keep the playback alive; the methods that need
// it lock it first and do nothing once it is gone.
EngineDrivenStartup::EngineDrivenStartup(std::weak_ptr<EngineDrivenStartupHost> host,
    std::shared_ptr<const PlaybackCoreReading> core)
    : host_(std::move(host))
    , core_(std::move(core))
{
}

void EngineDrivenStartup::beginHandoff(const PlaybackHandoff& handoff, const EngineDrivenStartupSnapshot& snapshot,
    bool startsAtLoadedBeginning)
{
    const auto host = host_.lock();
    const auto rate = handoff.destination().rate();
    // Refused handoffs return here, before the continuation lease is taken or the movement is
    // touched.
    if (!host || handoff.destination().family() != PlaybackTransportFamily::primaryClock || !rate) {
        return;
    }
    EngineDrivenMovement& movement = host->engineStartupMovement();
    const TransportOperationToken& token = handoff.token();
    const double anchor = handoff.anchor().position;

    // Has to be asked before the invalidation below, which drops the pipeline being judged.
    const auto compatibility = movement.pipelineCompatibility(snapshot, *rate);
    // Always asked, so that a matching lease is taken whatever follows.
    const bool continuation = host->engineStartupConsumeContinuation(*rate, snapshot.decoderConfiguration);
    const bool reuse = reusesPipeline(handoff, compatibility, continuation);
    traceSelection(handoff, compatibility, reuse, continuation, startsAtLoadedBeginning);
    if (!reuse) {
        host->engineStartupInvalidatePipeline();
    }

    // The chosen establishment is stored with the start because establishPrepared reads it later,
    // possibly after an asynchronous restore, to know whether a new lineage is due.
    movement.beginStartup(token, PlaybackDirection::forward, *rate,
        reuse ? Establishment::preservedPipeline : Establishment::fresh);
    host->engineStartupPreparationBegan(token);
    // Completions of older starts are dropped from here on.
    host->engineStartupCommands().invalidate(token.generation().rawValue());
    movement.resetMovementEvidence();
    if (snapshot.canHoldCurrentFrame) {
        holdCurrentFrame(*host, token);
    }

    // Neither case needs a seek: a reused pipeline plays on from where it is, and a loaded
    // beginning already stands at its start. They still differ in identity, as a loaded beginning
    // without reuse is established as fresh and gets a new lineage.
    if (reuse || startsAtLoadedBeginning) {
        // Drops just the record of the paused pipeline, since the engine is about to move away
        // from its anchor; the running lineage stays for a reused pipeline.
        movement.discardPreservedPipeline();
        host->engineStartupSetDirectionForward();
        host->engineStartupSetSpeed(*rate);
        establishPrepared(anchor);
        // The pause is lifted last, so that direction, speed, anchor and publication baseline are
        // in place before the first movement they are meant to judge.
        host->engineStartupSetPaused(false);
        return;
    }
    restoreOrdinaryPlayback(*host, token, anchor, *rate);
}

void EngineDrivenStartup::restoreOrdinaryPlayback(EngineDrivenStartupHost& host, const TransportOperationToken& token,
    double anchor, double rate)
{
    // The completion is posted to the main thread and carries its own copies of the token and
    // anchor, since the references passed in may be gone by then. It holds this object weakly, so
    // a restore that outlives it ends without effect; weak_from_this needs the object to be owned
    // by a shared_ptr.
    host.engineStartupCommands().prepareEngineStartup(token.generation().rawValue(), anchor, rate,
        [weak = weak_from_this(), token, anchor](MPVSeekResult result) {
            MainThread::post([weak, token, anchor, result = std::move(result)] {
                if (const auto startup = weak.lock()) {
                    startup->restorationFinished(token, anchor, result);
                }
            });
        });
}

void EngineDrivenStartup::restorationFinished(const TransportOperationToken& token, double anchor,
    const MPVSeekResult& result)
{
    const auto host = host_.lock();
    // A cancelled start has no active token and a newer one has another, so both differ from the
    // captured token and the late result is dropped.
    if (!host || host->engineStartupMovement().startup().activeToken() != token) {
        return;
    }
    // Evidence from an outdated decoder revision proves nothing about the
    // pipeline that runs now.
    if (!result.completed()) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::command, "transport.enginePreparationFallback",
            PlaybackTraceEvent { .generationID = token.generation().rawValue(), .position = anchor });
        host->engineStartupPreparationFailed(token);
        return;
    }
    establishPrepared(anchor);
    // The user may have changed the rate while the engine was being prepared.
    if (const auto latest = host->engineStartupLatestTransportRate()) {
        host->engineStartupSetSpeed(*latest);
    }
    // Playback resumes after the start is established, for the same reason as in beginHandoff, but
    // here through the command interface and under the start's generation.
    host->engineStartupCommands().resumePreparedPlayback(token.generation().rawValue());
}

void EngineDrivenStartup::establishPrepared(double anchor)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    EngineDrivenMovement& movement = host->engineStartupMovement();
    const auto token = movement.startup().activeToken();
    if (!token) {
        return;
    }
    // A fresh start takes its lineage only now, so after a restore the configuration recorded is
    // the one the engine has once prepared. A reused pipeline skips this and keeps both its
    // lineage and its configuration.
    if (movement.startup().establishment() == Establishment::fresh) {
        movement.beginFreshPipeline(host->engineStartupDecoderConfiguration());
    }
    movement.establishStartup(*token, anchor, publicationBaseline(*host, *core_, *token));
    host->engineStartupAwaitingEvidence(*token);
}

// Runs the steps of a fresh start at once, as the engine already stands at the position. It takes
// its own token instead of a handoff's, and reports neither the preparation nor the wait for
// evidence to the host. The rate is used as given, without a check.
void EngineDrivenStartup::beginPreparedScrub(double position, double rate)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    EngineDrivenMovement& movement = host->engineStartupMovement();
    const TransportOperationToken token = host->engineStartupTakeToken();
    movement.beginStartup(token, PlaybackDirection::forward, rate, Establishment::fresh);
    movement.beginFreshPipeline(host->engineStartupDecoderConfiguration());
    host->engineStartupCommands().invalidate(token.generation().rawValue());
    movement.resetMovementEvidence();
    host->engineStartupSetDirectionForward();
    host->engineStartupSetSpeed(rate);
    if (host->engineStartupCanHoldCurrentFrame()) {
        holdCurrentFrame(*host, token);
    }
    // The baseline is taken before returning, hence before the caller unpauses; frames published
    // up to then cannot pass for movement.
    movement.establishStartup(token, position, publicationBaseline(*host, *core_, token));
}

void EngineDrivenStartup::publicationObserved(std::uint64_t serial, const TransportOperationToken& token,
    std::optional<double> position, bool isPaused, double observedAt)
{
    const auto host = host_.lock();
    if (!host || isPaused) {
        return;
    }
    EngineDrivenMovement& movement = host->engineStartupMovement();
    // Judged before the observation can complete the start.
    const bool accepted = movement.startup().acceptsPublication(serial, token, position);
    if (const auto confirmation = movement.observeStartupPublication(serial, token, position, observedAt)) {
        host->engineStartupConfirmed(*confirmation);
    }
    // An accepted frame is revealed even if it did not yet confirm the start. The hold is
    // addressed by the token's owner, the same one holdCurrentFrame used.
    if (accepted) {
        if (auto* view = host->engineStartupRenderView()) {
            view->revealPresentation(FramePresentationHoldOwner::engineDrivenTransition(token), serial);
        }
    }
}

void EngineDrivenStartup::positionObserved(double position, bool isPaused,
    const std::optional<TransportOperationToken>& token, double observedAt)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    EngineDrivenMovement& movement = host->engineStartupMovement();
    // A paused position can only check the preserved anchor; it is never evidence for a start or
    // for progress.
    if (isPaused) {
        movement.observePausedPosition(position);
        return;
    }
    if (const auto pending = movement.startup().activeToken()) {
        // A position marked with another token is dropped entirely, for running progress too. One
        // without a token is judged for the pending start.
        if (token && *token != *pending) {
            return;
        }
        if (const auto confirmation = movement.observeStartupPosition(position, *pending,
                requiresPublication(*core_), observedAt)) {
            host->engineStartupConfirmed(*confirmation);
        }
    }
    // Asked after the confirmation was reported, so the position that confirmed a start may also
    // count as running progress if the host is engine-driven by then.
    if (host->engineStartupHasStableTransport()) {
        movement.observeRunningPosition(position);
    }
}

void EngineDrivenStartup::holdCurrentFrame(EngineDrivenStartupHost& host, const TransportOperationToken& token)
{
    if (auto* view = host.engineStartupRenderView()) {
        view->holdPresentation(FramePresentationHoldOwner::engineDrivenTransition(token));
    }
}

} // namespace orvan
