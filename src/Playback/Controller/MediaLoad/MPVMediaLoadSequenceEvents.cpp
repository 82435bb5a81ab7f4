#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"

#include "Diagnostics/Audio/AudioDiagnostics.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MediaLoadHost.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <QString>

#include <mpv/client.h>

// The engine's events, one by one in their order, and the handling of a
// loaded file: the first stage of an ordinary load, or the engine restored
// after a decoder-recovery reload.
//
// Lost decoder evidence: when the engine's own events can no longer prove
// where a command left the decoder, the domain refuses every further native
// operation until a media boundary. The playback answers with one: it
// reloads the same file where it stood, restores the engine's selections
// (after the file loaded), acquires the position again, and counts itself
// recovered once a fresh picture of its own is drawn, or, without video,
// once a position operation settles. A second loss on the way gives up.
namespace orvan {

namespace {

bool containsIgnoringCase(const std::string& text, const char* part)
{
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

} // namespace

void MPVMediaLoadSequence::consumeEvents(const std::vector<MPVEventSnapshot>& events)
{
    for (const auto& event : events) {
        // The engine was shut down while the batch waited.
        if (!engine_.handle()) {
            return;
        }
        PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "mpv.eventHandledOnMain",
            [&] { return PlaybackTraceEvent { .payload = { { "event", event.traceName() } } }; });
        if (const auto* log = event.as<MPVEventSnapshot::Log>()) {
            engineLogMessage(log->prefix, log->level, log->text);
        } else if (const auto* reply = event.as<MPVEventSnapshot::SetPropertyReply>()) {
            engine_.volumeReplyReceived(reply->requestID);
        } else if (const auto* start = event.as<MPVEventSnapshot::StartFile>()) {
            mediaLoad_.startedFile(start->playlistEntryID);
        } else if (const auto* end = event.as<MPVEventSnapshot::EndFile>()) {
            fileEnded(*end);
        } else if (event.is<MPVEventSnapshot::FileLoaded>()) {
            didLoadFile();
        } else if (event.is<MPVEventSnapshot::VideoReconfigured>()) {
            videoReconfigured();
        } else if (event.is<MPVEventSnapshot::PlaybackRestarted>()) {
            const auto& pending = stablePause_->pendingAnchor();
            if (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad) {
                PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadRestartObserved", [this] {
                    return PlaybackTraceEvent {
                        .payload = { { "mediaSessionID", components_.mediaSession().id().rawValue().toString() } },
                    };
                });
            }
            components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("playbackRestart", true);
        } else if (event.is<MPVEventSnapshot::Shutdown>()) {
            return;
        }
    }
}

// Lines about sound, and every serious one, are offered to the audio
// diagnostics log; the rest are not kept.
void MPVMediaLoadSequence::engineLogMessage(const std::string& prefix, const std::string& level,
    const std::string& text)
{
    if (Log::debugEnabled()) {
        auto line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        Log::debug("engine: " + prefix + ": " + line);
    }
    const bool serious = level == "fatal" || level == "error" || level == "warn";
    if (!serious && !containsIgnoringCase(prefix, "ao") && !containsIgnoringCase(prefix, "audio")) {
        return;
    }
    if constexpr (AudioDiagnostics::isEnabled) {
        AudioDiagnostics::shared().log("mpv " + diagnosticSessionID_ + " " + level + " " + prefix);
    }
}

void MPVMediaLoadSequence::fileEnded(const MPVEventSnapshot::EndFile& end)
{
    const auto& pending = stablePause_->pendingAnchor();
    const bool awaitingInitialPresentation = mediaLoad_.isRecoveringDecoder()
        || (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad
            && !engineDrivenMovement_->preservedPipeline());
    const bool recovering = mediaLoad_.isRecoveringDecoder();
    const auto url
        = mediaLoad_.failedPendingURL(end.playlistEntryID, end.isError, end.isEOF, awaitingInitialPresentation);
    if (!url) {
        return;
    }
    didFailLoad(*url, end.error,
        end.isEOF ? std::optional<std::string>("The file ended before a picture could be prepared.") : std::nullopt,
        recovering ? std::optional<std::string>("fileLoadError") : std::nullopt);
}

void MPVMediaLoadSequence::videoReconfigured()
{
    const auto path = engine_.readString("path");
    if (!path || !mediaLoad_.configuredVideo(std::filesystem::path(*path))) {
        return;
    }
    teardown_.dropEnginePipeline();
    auto& movement = *engineDrivenMovement_;
    // An engine-driven start already under way goes on with the pipeline the
    // engine has now: without a lineage its confirmation would be dropped and
    // the start would never complete. A load reports its video configuration
    // more than once, and a play right after the load often comes between.
    if (movement.startup().anchorPosition()) {
        movement.beginFreshPipeline(engine_.decoderConfiguration());
    }
    components_.observationPublisher().refreshState(false);
    host_.reportPreparedVideoFrameIfPossible();
    components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("videoReconfigured", true);
}

void MPVMediaLoadSequence::didLoadFile()
{
    const auto path = engine_.readString("path");
    if (!path) {
        return;
    }
    const std::filesystem::path url(*path);
    if (!mediaLoad_.acceptedFileLoaded(url)) {
        return;
    }
    if (mediaLoad_.decoderRecoveryIsReloading()) {
        restoreAfterRecoveryReload(url);
        return;
    }
    auto& state = core_.editState();
    state.duration = 0;
    state.videoSize.reset();
    state.audioTracks.clear();
    state.videoTracks.clear();
    state.subtitleTracks.clear();
    state.selectedAudioTrackID.reset();
    state.selectedVideoTrackID.reset();
    state.selectedSubtitleTrackID.reset();
    state.areSubtitlesVisible = false;
    const auto videoTrack = engine_.readNow<std::int64_t>([](MPVClientAPI& api, mpv_handle* handle) {
        std::int64_t track = 0;
        return api.getPropertyInt64(handle, "vid", &track) >= 0 ? std::optional(track) : std::nullopt;
    });
    state.mediaKind = videoTrack && *videoTrack > 0 ? MediaKind::video : MediaKind::audio;
    host_.endTracking();
    state.speed = core_.preferredSpeed();
    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    // Through the transport, so that a play asked for during the load ends
    // in a settled pause rather than a transition nobody completes.
    components_.pauseExecutor().setPausedInternally(true);
    components_.observationPublisher().refreshState(true);
    const auto& refreshed = core_.state();
    if (refreshed.hasVideo()) {
        const auto volume = engine_.readNow<double>([](MPVClientAPI& api, mpv_handle* handle) {
            double value = 0;
            return api.getPropertyDouble(handle, "volume", &value) >= 0 ? std::optional(value) : std::nullopt;
        });
        audioPreviewManager_->load(url, volume.value_or(MPVEngineSession::engineVolume(refreshed.volume)),
            refreshed.isMuted, refreshed.selectedAudioTrackID);
    } else {
        audioPreviewManager_->unload();
    }
    host_.reportPreparedVideoFrameIfPossible();
    components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("fileLoaded", false);
}

// A decoder-recovery reload brings the engine back to where the playback
// was: paused, with its external subtitles, its track selections and its
// subtitle visibility, then acquires the position again.
void MPVMediaLoadSequence::restoreAfterRecoveryReload(const std::filesystem::path& url)
{
    engine_.setFlag("pause", true);
    const auto& state = core_.state();
    for (const auto& track : state.subtitleTracks) {
        if (const auto& file = track.externalFilename()) {
            engine_.commands().command("sub-add", { std::filesystem::path(*file).string(), "cached" });
        }
    }
    const std::pair<const char*, std::optional<std::int64_t>> selections[] = {
        { "aid", state.selectedAudioTrackID },
        { "vid", state.selectedVideoTrackID },
        { "sid", state.selectedSubtitleTrackID },
    };
    for (const auto& [property, selection] : selections) {
        if (selection) {
            engine_.commands().setProperty(property, std::to_string(*selection));
        }
    }
    engine_.setFlag("sub-visibility", state.areSubtitlesVisible);
    if (!mediaLoad_.finishDecoderRecoveryLoad()) {
        return;
    }
    if (state.hasVideo()) {
        audioPreviewManager_->load(url, MPVEngineSession::engineVolume(state.volume), state.isMuted,
            state.selectedAudioTrackID);
    }
    const double position = host_.projectedPosition();
    host_.acquirePositionAfterRecovery(position);
    components_.observationPublisher().refreshState(true);
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryReloaded", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .payload = { { "decoderCore", decoderExecution_->identity().toString() } },
        };
    });
}

// MARK: - Decoder-loss recovery

// The loss is told on the decoder queue; all of the answer runs on the main
// thread.
void MPVMediaLoadSequence::installEvidenceLossHandler()
{
    decoderExecution_->setEvidenceLossHandler([weak = hostHold_, this](const Uuid& identity) {
        MainThread::post([weak, this, identity] {
            if (const auto host = weak.lock()) {
                recoverLostDecoderEvents(identity);
            }
        });
    });
}

void MPVMediaLoadSequence::recoverLostDecoderEvents(const Uuid& identity)
{
    // A load or a stop since the loss already retired the boundary.
    const auto& state = core_.state();
    if (!decoderExecution_->retainsBoundary(identity) || !state.url || !engine_.handle()
        || mediaLoad_.awaitingPausedSeek()) {
        return;
    }
    const auto url = *state.url;
    if (mediaLoad_.isRecoveringDecoder()) {
        engine_.commands().command("stop");
        didFailLoad(url, MPV_ERROR_GENERIC, "Playback could not recover from missing decoder events.",
            "repeatedNativeFailure");
        return;
    }
    if (!mediaLoad_.pendingURL() || !mediaLoad_.fileIsLoaded()) {
        return;
    }

    const double position = host_.projectedPosition();
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryReloadRequested", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .payload = { { "decoderCore", decoderExecution_->identity().toString() },
                // As the domain names the lost boundary.
                { "recoveryIdentity", identity.toString() } },
        };
    });
    const auto number = mediaLoad_.begin(url, true, engine_.renderUpdates().currentSerial(), true);
    teardown_.resetForLoad(position, true);
    // The picture on screen stays until the reloaded file has one of its own.
    renderView_.holdFramePresentation(FramePresentationHoldOwner::frameNavigation());
    engine_.setFlag("pause", true);
    engine_.writeProperty("play-direction", "forward");
    engine_.writeRate("speed", core_.preferredSpeed());
    engine_.commands().command("stop");

    auto arguments = loadFileArguments(url, std::nullopt);
    arguments.push_back("start=" + DecimalText::shortest(position));
    sendLoadFile(url, std::move(arguments), number);
    components_.observationPublisher().publishState();
}

void MPVMediaLoadSequence::completeDecoderRecoveryIfNeeded(const std::string& reason)
{
    if (!mediaLoad_.completeDecoderRecoveryAcquisition()) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryCompleted", [&] {
        return PlaybackTraceEvent {
            .position = host_.projectedPosition(),
            .payload = { { "reason", reason }, { "decoderCore", decoderExecution_->identity().toString() } },
        };
    });
}

// Only a picture this playback's own decoder produced for a command of the
// current media proves the reloaded engine decodes again.
void MPVMediaLoadSequence::completeDecoderRecoveryOnDraw(const std::optional<FramePublicationOrigin>& origin)
{
    const auto* capture = origin ? origin->capture() : nullptr;
    if (mediaLoad_.decoderRecoveryIsAcquiring() && capture
        && capture->provenance.mediaSessionID() == components_.mediaSession().id()
        && capture->evidence.ticket.belongs(decoderExecution_.get())) {
        completeDecoderRecoveryIfNeeded("freshCausalDraw");
    }
}

void MPVMediaLoadSequence::recordDecoderRecoveryCancellationIfNeeded(const std::string& reason)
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
