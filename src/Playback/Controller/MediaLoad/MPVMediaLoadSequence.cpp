#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MediaLoadHost.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Loading/MPVLoadableFile.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <mpv/client.h>

// Opening a file: a clean media session with every component reset, the
// engine's "loadfile", and the one exit through which any load fails; also
// unloading, background preloading and a held-back paused load. Then how the
// load learns that the engine has settled where it was asked to open:
// readings while the load is prepared, the capture of the picture they
// prove, and the one positioning seek for a paused load that does not settle
// by itself.
namespace orvan {

namespace {

// What a load or a failure leaves of the previous state: the sound settings.
PlaybackState emptyState(const PlaybackState& previous)
{
    PlaybackState state;
    state.volume = previous.volume;
    state.isMuted = previous.isMuted;
    return state;
}

} // namespace

MPVMediaLoadSequence::MPVMediaLoadSequence(Collaborators collaborators)
    : hostHold_(collaborators.host)
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , teardown_(collaborators.teardown)
    , engine_(collaborators.engine)
    , core_(collaborators.core)
    , scheduler_(collaborators.scheduler)
    , decoderExecution_(std::move(collaborators.decoderExecution))
    , renderView_(collaborators.renderView)
    , mainPresentation_(std::move(collaborators.presentation))
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , positionCommands_(std::move(collaborators.positionCommands))
    , audioPreviewManager_(std::move(collaborators.audioPreviews))
    , diagnosticSessionID_(std::move(collaborators.diagnosticSessionID))
{
}

std::vector<std::string> MPVMediaLoadSequence::loadFileArguments(const std::filesystem::path& file,
    std::optional<double> start)
{
    std::vector<std::string> arguments { file.string(), "replace", "-1" };
    if (start && *start > 0) {
        arguments.push_back("start=" + DecimalText::shortest(*start));
    }
    return arguments;
}

void MPVMediaLoadSequence::load(const std::filesystem::path& url, std::optional<double> position,
    double preferredSpeed, bool paused, bool isAtEnd)
{
    std::optional<double> start = position;
    if (start && isAtEnd && !paused) {
        // A file that ended while playing starts again from the beginning.
        start = 0;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "media.loadRequested", [&] {
        return PlaybackTraceEvent {
            .position = start,
            .payload = { { "paused", paused }, { "preferredSpeed", preferredSpeed } },
        };
    });
    recordDecoderRecoveryCancellationIfNeeded("load");
    components_.observationPublisher().dropReadings();
    teardown_.cancelPendingPauseRequests();
    if (const auto refusal = MPVLoadableFile::refusal(url)) {
        // Nothing of it reaches the engine. A file the engine still holds is
        // stopped, as the failure exit leaves no media.
        if (engine_.handle() && mediaLoad_.pendingURL()) {
            engine_.commands().command("stop");
        }
        // A copy: the caller's path may belong to what the failure resets.
        didFailLoad(std::filesystem::path(url), MPV_ERROR_LOADING_FAILED, *refusal, std::nullopt);
        return;
    }
    if (!engine_.handle() || !engine_.renderContext()) {
        host_.mediaLoadFailed(url, "The video renderer could not be initialized.");
        return;
    }
    const auto loadNumber = mediaLoad_.begin(url, paused, engine_.renderUpdates().currentSerial(), false);
    teardown_.resetForLoad(start, true);

    if (MPVScrubCache::usesDecodedFrameCache())
        DecodedFrameScrubCacheAPI::shared().setSource(engine_.renderContext(), url);
    auto loaded = emptyState(core_.state());
    loaded.url = url;
    loaded.position = start.value_or(0);
    loaded.isAtEnd = isAtEnd && paused;
    core_.editState() = loaded;
    components_.observationPublisher().publishState();
    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);

    core_.setPreferredSpeed(preferredSpeed);
    if (engine_.handle()) {
        engine_.commands().setProperty("speed", DecimalText::shortest(preferredSpeed));
    }
    // The file is loaded into a paused engine.
    components_.pauseExecutor().setPausedInternally(true);
    sendLoadFile(url, loadFileArguments(url, start), loadNumber);
    armLoadLimit(url);
}

// An engine that never answers a load (a file on a stalled mount, a stream
// it keeps waiting for) would leave the user before an empty window: the load
// fails once the limit has passed without the file loaded.
void MPVMediaLoadSequence::armLoadLimit(const std::filesystem::path& url)
{
    loadLimitTimer_ = scheduler_.after(AppPolicy::Playback::mediaLoadLimit(),
        [weak = hostHold_, this, session = components_.mediaSession().id(), url] {
            const auto host = weak.lock();
            if (!host || !(components_.mediaSession().id() == session) || mediaLoad_.fileIsLoaded()
                || mediaLoad_.pendingURL() != url) {
                return;
            }
            if (engine_.handle()) {
                engine_.commands().command("stop");
            }
            didFailLoad(url, MPV_ERROR_LOADING_FAILED,
                "The file did not open within " + DecimalText::compact(AppPolicy::Playback::mediaLoadLimit())
                    + " seconds.",
                std::nullopt);
        });
}

void MPVMediaLoadSequence::sendLoadFile(const std::filesystem::path& url, std::vector<std::string> arguments,
    MPVMediaLoadCoordinator::LoadNumber number)
{
    engine_.commands().loadFile(std::move(arguments),
        [weak = hostHold_, this, number, session = components_.mediaSession().id(), url](
            MPVCommandWorker::LoadFileResult result) {
            const auto host = weak.lock();
            if (!host) {
                return;
            }
            // The file's entry may already have ended in a way that fails
            // the load before its id was known.
            const auto ended = mediaLoad_.sentFile(number, result.result >= 0 ? result.playlistEntryID : std::nullopt);
            if (ended) {
                didFailLoad(*ended, MPV_ERROR_LOADING_FAILED, "The file ended before a picture could be prepared.",
                    std::nullopt);
            } else if (result.result < 0 && components_.mediaSession().id() == session && !mediaLoad_.fileIsLoaded()) {
                // A refused command starts no file and sends no event: only
                // its reply can end the load. A load or unload since then
                // already ended it.
                didFailLoad(url, result.result, std::nullopt, std::nullopt);
            }
        });
}

void MPVMediaLoadSequence::unload()
{
    components_.observationPublisher().dropReadings();
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "media.unloadRequested",
        [this] { return PlaybackTraceEvent { .state = PlaybackTraceStateSnapshot(core_.state()) }; });
    recordDecoderRecoveryCancellationIfNeeded("unload");
    teardown_.cancelPendingPauseRequests();
    mediaLoad_ = MPVMediaLoadCoordinator();
    teardown_.resetForLoad(std::nullopt, false);
    if (engine_.handle()) {
        engine_.commands().command("stop");
    }
    core_.editState() = emptyState(core_.state());
    components_.observationPublisher().publishState();
    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
}

void MPVMediaLoadSequence::setBackgroundPreloading(bool enabled)
{
    if (!engine_.handle()) {
        return;
    }
    engine_.commands().setProperty("demuxer-readahead-secs", enabled ? "0" : "1");
}

void MPVMediaLoadSequence::setPendingLoadPaused(bool paused)
{
    if (mediaLoad_.pendingURL()) {
        mediaLoad_.setRequestedPaused(paused);
    }
}

void MPVMediaLoadSequence::completePendingLoad()
{
    if (!mediaLoad_.pendingURL() || !mediaLoad_.requestedPaused() || mediaLoad_.isRecoveringDecoder()) {
        return;
    }
    auto& state = core_.editState();
    if (!state.isPaused) {
        state.isPaused = true;
        components_.observationPublisher().publishState();
    }
    const auto& pending = stablePause_->pendingAnchor();
    if (state.isAudioOnly() && pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad) {
        stablePause_->establishAnchor(*pending, state.position, std::nullopt, std::nullopt, std::nullopt);
    }
}

void MPVMediaLoadSequence::adoptLoadedFile(const std::filesystem::path& url, double position, MediaKind kind)
{
    mediaLoad_.begin(url, true, 0, false);
    if (MPVScrubCache::usesDecodedFrameCache() && engine_.renderContext())
        DecodedFrameScrubCacheAPI::shared().setSource(engine_.renderContext(), url);
    teardown_.resetForLoad(position, true);
    auto& state = core_.editState();
    state.url = url;
    state.position = position;
    state.mediaKind = kind;
    mediaLoad_.acceptedFileLoaded(url);
}

void MPVMediaLoadSequence::didFailLoad(const std::filesystem::path& url, int code, std::optional<std::string> reason,
    std::optional<std::string> recoveryCause)
{
    const std::string message = reason ? *reason : std::string(mpv_error_string(code));
    PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadFailed", [&] {
        return PlaybackTraceEvent {
            .payload = { { "mediaSessionID", components_.mediaSession().id().rawValue().toString() }, { "error", std::int64_t(code) } },
        };
    });
    if (mediaLoad_.isRecoveringDecoder() || recoveryCause) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryFailed", [&] {
            return PlaybackTraceEvent {
                .position = host_.projectedPosition(),
                .payload = { { "reason", recoveryCause.value_or("fileLoadError") },
                    { "decoderCore", decoderExecution_->identity().toString() } },
            };
        });
    }
    mediaLoad_ = MPVMediaLoadCoordinator();
    teardown_.resetForLoad(std::nullopt, false);
    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    core_.editState() = emptyState(core_.state());
    // The window sees the emptied playback before it hears why.
    components_.observationPublisher().publishState();
    host_.mediaLoadFailed(url, message);
}

// MARK: - Readings while the load is prepared

// What the positioning seek was submitted for; its result counts only while
// all of it still holds.
struct MPVMediaLoadSequence::PausedLoadSeek {
    MediaSessionID media;
    StablePauseTransition::Pending settlement;
    std::filesystem::path url;
};

void MPVMediaLoadSequence::mediaLoadObservationReceived(const MPVPlaybackObservation& observation,
    const std::string& trigger)
{
    // An activation keeps the old picture until this playback's first frame.
    // Once media replacement has committed and let go of that picture, no
    // first frame is awaited any more: the load's own capture is what
    // completes the activation then.
    if (host_.awaitsFirstActivatedFrame()
        && renderView_.framePresentationHoldOwner() == FramePresentationHoldOwner::mediaReplacement()
        && !renderView_.hasRetainedInitialPicture()) {
        return;
    }
    const auto evidence = MPVDecoderFrameEvidence::settledLoad(observation);
    PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadReadinessSampled", [&] {
        return PlaybackTraceEvent {
            .position = observation.doubleValue("time-pos"),
            .payload = {
                { "trigger", trigger },
                { "mediaSessionID", components_.mediaSession().id().rawValue().toString() },
                { "paused", traceValueOrNull(observation.flagValue("pause")) },
                { "seeking", traceValueOrNull(observation.flagValue("seeking")) },
                { "canCapture", evidence.has_value() },
            },
        };
    });

    if (!evidence) {
        // Still seeking while paused over the previous picture: the engine
        // will not reach the saved position by itself.
        if (observation.flagValue("pause") == true && observation.flagValue("seeking") == true
            && renderView_.hasRetainedInitialPicture()) {
            finishPausedLoadPositionWithSeek();
        }
        return;
    }
    const auto held = renderView_.framePresentationHoldOwner();
    const auto& pending = stablePause_->pendingAnchor();
    if (!(held && held->isMediaReplacement()) && pending) {
        // The load's settlement keeps the picture it captures on screen.
        const auto owner = FramePresentationHoldOwner::settledPause(pending->generation);
        if (held != owner) {
            mainPresentation_->holdPresentation(owner);
        }
    }
    renderView_.captureMediaLoadFrame(components_.mediaSession().id(), *evidence);
}

void MPVMediaLoadSequence::finishPausedLoadPositionWithSeek()
{
    const auto& pending = stablePause_->pendingAnchor();
    const auto url = mediaLoad_.pendingURL();
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::mediaLoad || !url
        || !mediaLoad_.beginPausedSeek()) {
        return;
    }
    PausedLoadSeek seek { components_.mediaSession().id(), *pending, *url };
    const double target = pending->proposedPosition.value_or(core_.committedPosition());
    positionCommands_->seekWithEvidence(pending->generation, target, true, true,
        [weak = hostHold_, this, seek = std::move(seek)](MPVSeekResult result) {
            if (const auto host = weak.lock()) {
                pausedLoadSeekFinished(seek, result);
            }
        });
}

void MPVMediaLoadSequence::pausedLoadSeekFinished(const PausedLoadSeek& seek, const MPVSeekResult& result)
{
    // Another file, an unload or a new settlement has made the seek moot.
    if (components_.mediaSession().id() != seek.media || !mediaLoad_.awaitingPausedSeek()
        || stablePause_->pendingAnchor() != seek.settlement) {
        return;
    }
    if (!result.evidence()) {
        didFailLoad(seek.url, MPV_ERROR_GENERIC, "The saved video position could not be restored.", std::nullopt);
        return;
    }
    mediaLoad_.completePausedSeek();
    components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("pausedSeekCompleted", true);
}

} // namespace orvan
