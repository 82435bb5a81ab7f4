/*
 * Batches of engine events are dispatched here on the controller, which turns them into changes of
 * the load state, the published playback state and the trace. A loaded file takes one of two
 * paths: an ordinary load clears the old file's state and settles in a pause, while a recovery
 * reload keeps that state and writes it back to the engine. The load state decides whether a file
 * event belongs to the current load, and handlers return early when it does not. Video
 * reconfiguration, file loading and playback restart each ask the observations for media load
 * readiness, so no single event has to complete a load.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Audio/AudioDiagnostics.hpp"
#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVAudioPreviewManager.hpp"

#include <QString>

#include <mpv/client.h>

// The engine's events, one by one in their order, and the handling of a
// loaded file: the first stage of an ordinary load, or the engine restored
// after a decoder-recovery reload.
namespace orvan {

namespace {

// Matches anywhere in the text, not only at its start: "ao" is found in "AO/alsa" as well as in
// "ao".
bool containsIgnoringCase(const std::string& text, const char* part)
{
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

} // namespace

void LibMPVPlaybackController::consumeEvents(const std::vector<MPVEventSnapshot>& events)
{
    for (const auto& event : events) {
        // The engine was shut down while the batch waited.
        if (!engine_->handle()) {
            return;
        }
        // Recorded before the dispatch, so an event that no branch below handles still appears in
        // the trace.
        PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "mpv.eventHandledOnMain",
            [&] { return PlaybackTraceEvent { .payload = { { "event", event.traceName() } } }; });
        if (const auto* log = event.as<MPVEventSnapshot::Log>()) {
            engineLogMessage(log->prefix, log->level, log->text);
        } else if (const auto* reply = event.as<MPVEventSnapshot::SetPropertyReply>()) {
            engine_->volumeReplyReceived(reply->requestID);
        } else if (const auto* start = event.as<MPVEventSnapshot::StartFile>()) {
            mediaLoad_.startedFile(start->playlistEntryID);
        } else if (const auto* end = event.as<MPVEventSnapshot::EndFile>()) {
            fileEnded(*end);
        } else if (event.is<MPVEventSnapshot::FileLoaded>()) {
            didLoadFile();
        } else if (event.is<MPVEventSnapshot::VideoReconfigured>()) {
            videoReconfigured();
        } else if (event.is<MPVEventSnapshot::PlaybackRestarted>()) {
            // The pending anchor decides only whether the restart is traced as part of a load;
            // readiness is requested after every restart.
            const auto& pending = stablePauseTransition_->pendingAnchor();
            if (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad) {
                PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadRestartObserved", [this] {
                    return PlaybackTraceEvent {
                        .payload = { { "mediaSessionID", mediaSession().id().rawValue().toString() } },
                    };
                });
            }
            playbackObservations().requestMediaLoadReadiness("playbackRestart", true);
        } else if (event.is<MPVEventSnapshot::Shutdown>()) {
            // Whatever follows a shutdown event in the same batch is dropped.
            return;
        }
    }
}

// Lines about sound, and every serious one, are offered to the audio
// diagnostics log; the rest are not kept.
void LibMPVPlaybackController::engineLogMessage(const std::string& prefix, const std::string& level,
    const std::string& text)
{
    if (Log::debugEnabled()) {
        // Trailing line breaks are stripped from a copy, so the debug log does not gain empty
        // lines.
        auto line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        Log::debug("engine: " + prefix + ": " + line);
    }
    // Either the level or the prefix is enough: "warn" from "vd" goes on, and so does "info" from
    // "ao/alsa", but "info" from "vd" stops here.
    const bool serious = level == "fatal" || level == "error" || level == "warn";
    if (!serious && !containsIgnoringCase(prefix, "ao") && !containsIgnoringCase(prefix, "audio")) {
        return;
    }
    if constexpr (AudioDiagnostics::isEnabled) {
        // Only the session, the level and the prefix are written; the message text is left out.
        AudioDiagnostics::shared().log("mpv " + diagnosticSessionID_ + " " + level + " " + prefix);
    }
}

void LibMPVPlaybackController::fileEnded(const MPVEventSnapshot::EndFile& end)
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // True while the load still owes its first picture: during a decoder recovery, or while a
    // media load anchor is pending and no pipeline was preserved. It lets the load state judge an
    // end that comes too early, even one that is a plain end of file.
    const bool awaitingInitialPresentation = mediaLoad_.isRecoveringDecoder()
        || (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad
            && !engineDrivenMovement().preservedPipeline());
    // Read before failedPendingURL is asked, so that it describes the load as it stood when the
    // event arrived.
    const bool recovering = mediaLoad_.isRecoveringDecoder();
    const auto url
        = mediaLoad_.failedPendingURL(end.playlistEntryID, end.isError, end.isEOF, awaitingInitialPresentation);
    // No URL means that this end is not a failure of the pending load, and nothing is reported.
    if (!url) {
        return;
    }
    didFailLoad(*url, end.error,
        end.isEOF ? std::optional<std::string>("The file ended before a picture could be prepared.") : std::nullopt,
        recovering ? std::optional<std::string>("fileLoadError") : std::nullopt);
}

void LibMPVPlaybackController::videoReconfigured()
{
    // The event itself carries no file name, so the engine's current path is what ties it to the
    // pending load.
    const auto path = engine_->readString("path");
    if (!path || !mediaLoad_.configuredVideo(std::filesystem::path(*path))) {
        return;
    }
    // Must precede the fresh pipeline below, which would otherwise be dropped along with the old
    // one.
    dropEnginePipeline();
    auto& movement = engineDrivenMovement();
    // An engine-driven start already under way goes on with the pipeline the
    // engine has now: without a lineage its confirmation would be dropped and
    // the start would never complete. A load reports its video configuration
    // more than once, and a play right after the load often comes between.
    if (movement.startup().anchorPosition()) {
        movement.beginFreshPipeline(engineStartupDecoderConfiguration());
    }
    refreshState(false);
    reportPreparedVideoFrameIfPossible();
    playbackObservations().requestMediaLoadReadiness("videoReconfigured", true);
}

void LibMPVPlaybackController::didLoadFile()
{
    const auto path = engine_->readString("path");
    if (!path) {
        return;
    }
    const std::filesystem::path url(*path);
    // A path the load state does not accept leaves the playback state untouched.
    if (!mediaLoad_.acceptedFileLoaded(url)) {
        return;
    }
    // Branches off before the reset below, because the restoration reads the tracks, selections
    // and subtitle visibility that the reset would erase.
    if (mediaLoad_.decoderRecoveryIsReloading()) {
        restoreAfterRecoveryReload(url);
        return;
    }
    // Clears what belonged to the previous file, so that a value the engine does not report for
    // the new one cannot linger from the old.
    core_->editState().duration = 0;
    core_->editState().videoSize.reset();
    core_->editState().audioTracks.clear();
    core_->editState().videoTracks.clear();
    core_->editState().subtitleTracks.clear();
    core_->editState().selectedAudioTrackID.reset();
    core_->editState().selectedVideoTrackID.reset();
    core_->editState().selectedSubtitleTrackID.reset();
    core_->editState().areSubtitlesVisible = false;
    const auto videoTrack = engine_->readNow<std::int64_t>([](MPVClientAPI& api, mpv_handle* handle) {
        std::int64_t track = 0;
        return api.getPropertyInt64(handle, "vid", &track) >= 0 ? std::optional(track) : std::nullopt;
    });
    // A failed read and an id of zero or below both count as audio; an id of 1 makes it video.
    core_->editState().mediaKind = videoTrack && *videoTrack > 0 ? MediaKind::video : MediaKind::audio;
    tracking_.end();
    core_->editState().speed = core_->preferredSpeed();
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    // Through the transport, so that a play asked for during the load ends
    // in a settled pause rather than a transition nobody completes.
    setPausedInternally(true);
    // Runs after the reset and the pause, so the refreshed state starts from cleared values; the
    // hasVideo test below then uses the result.
    refreshState(true);
    if (core_->state().hasVideo()) {
        const auto volume = engine_->readNow<double>([](MPVClientAPI& api, mpv_handle* handle) {
            double value = 0;
            return api.getPropertyDouble(handle, "volume", &value) >= 0 ? std::optional(value) : std::nullopt;
        });
        // The previews take the volume the engine reports, and if that read fails, the state's
        // volume converted to the engine's scale.
        audioPreviewManager_->load(url, volume.value_or(MPVEngineSession::engineVolume(core_->state().volume)),
            core_->state().isMuted, core_->state().selectedAudioTrackID);
    } else {
        audioPreviewManager_->unload();
    }
    reportPreparedVideoFrameIfPossible();
    playbackObservations().requestMediaLoadReadiness("fileLoaded", false);
}

// A decoder-recovery reload brings the engine back to where the playback
// was: paused, with its external subtitles, its track selections and its
// subtitle visibility, then acquires the position again.
void LibMPVPlaybackController::restoreAfterRecoveryReload(const std::filesystem::path& url)
{
    engine_->setFlag("pause", true);
    // External subtitles are not part of the reloaded file, so they are added again before "sid"
    // is set below; a selection naming one of them would otherwise find no such track.
    for (const auto& track : core_->state().subtitleTracks) {
        if (const auto& file = track.externalFilename()) {
            commandWorker().command("sub-add", { std::filesystem::path(*file).string(), "cached" });
        }
    }
    const std::pair<const char*, std::optional<std::int64_t>> selections[] = {
        { "aid", core_->state().selectedAudioTrackID },
        { "vid", core_->state().selectedVideoTrackID },
        { "sid", core_->state().selectedSubtitleTrackID },
    };
    // A track without a recorded selection is skipped, which leaves the engine's own choice in
    // place. A recorded id of 2 is sent as the text "2".
    for (const auto& [property, selection] : selections) {
        if (selection) {
            commandWorker().setProperty(property, std::to_string(*selection));
        }
    }
    engine_->setFlag("sub-visibility", core_->state().areSubtitlesVisible);
    // Asked only after the selections have been sent; a refusal ends the restoration before any
    // preview is loaded or position sought.
    if (!mediaLoad_.finishDecoderRecoveryLoad()) {
        return;
    }
    if (core_->state().hasVideo()) {
        audioPreviewManager_->load(url, MPVEngineSession::engineVolume(core_->state().volume), core_->state().isMuted,
            core_->state().selectedAudioTrackID);
    }
    const double position = positionProjection(std::nullopt).position;
    // With nothing under way, the projected position is sought anew, so a playback lost at 12.5
    // seeks to 12.5. An operation that is already active keeps its own target, and its waiting
    // seeks are sent on instead of being replaced.
    if (!positionOperations().hasActiveOperation()) {
        positionOperations().seek(position, true);
    } else {
        positionOperations().sendPositionSeekIfPossible();
        positionOperations().sendNextInteractiveSeek();
    }
    refreshState(true);
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryReloaded", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .payload = { { "decoderCore", decoderExecution_->identity().toString() } },
        };
    });
}

} // namespace orvan
