#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/MPVLoadableFile.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <mpv/client.h>

// Opening a file: a clean media session with every component reset, the
// engine's "loadfile", and the one exit through which any load fails; also
// unloading, a file moved on disk, background preloading, a held-back paused
// load, and the yes/no property writes of the whole controller.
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

// A reading taken before a write or a media change must not be applied
// after it.
void cancelReadings(const std::shared_ptr<PlaybackObservationCoordinator>& observations)
{
    if (observations) {
        observations->cancel();
    }
}

} // namespace

std::vector<std::string> LibMPVPlaybackController::loadFileArguments(const std::filesystem::path& file,
    std::optional<double> start)
{
    std::vector<std::string> arguments { file.string(), "replace", "-1" };
    if (start && *start > 0) {
        arguments.push_back("start=" + DecimalText::shortest(*start));
    }
    return arguments;
}

void LibMPVPlaybackController::load(const std::filesystem::path& url, std::optional<double> position,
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
    cancelReadings(playbackObservations_);
    cancelPendingPauseRequests();
    if (const auto refusal = MPVLoadableFile::refusal(url)) {
        // Nothing of it reaches the engine. A file the engine still holds is
        // stopped, as the failure exit leaves no media.
        if (engine_->handle() && mediaLoad_.pendingURL()) {
            commandWorker().command("stop");
        }
        // A copy: the caller's path may belong to what the failure resets.
        didFailLoad(std::filesystem::path(url), MPV_ERROR_LOADING_FAILED, *refusal, std::nullopt);
        return;
    }
    if (!engine_->handle() || !engine_->renderContext()) {
        if (onLoadFailure_) {
            onLoadFailure_(url, "The video renderer could not be initialized.");
        }
        return;
    }
    const auto loadNumber = mediaLoad_.begin(url, paused, engine_->renderUpdates().currentSerial(), false);
    resetForLoad(start, true);

    auto loaded = emptyState(core_->state());
    loaded.url = url;
    loaded.position = start.value_or(0);
    loaded.isAtEnd = isAtEnd && paused;
    core_->editState() = loaded;
    publishState();
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);

    core_->setPreferredSpeed(preferredSpeed);
    if (engine_->handle()) {
        commandWorker().setProperty("speed", DecimalText::shortest(preferredSpeed));
    }
    // The file is loaded into a paused engine.
    setPausedInternally(true);
    sendLoadFile(url, loadFileArguments(url, start), loadNumber);
    armLoadLimit(url);
}

// An engine that never answers a load (a file on a stalled mount, a stream
// it keeps waiting for) would leave the user before an empty window: the load
// fails once the limit has passed without the file loaded.
void LibMPVPlaybackController::armLoadLimit(const std::filesystem::path& url)
{
    loadLimitTimer_ = scheduler_.after(AppPolicy::Playback::mediaLoadLimit(),
        [weak = weak_from_this(), session = mediaSession().id(), url] {
            const auto self = weak.lock();
            if (!self || !(self->mediaSession().id() == session) || self->mediaLoad_.fileIsLoaded()
                || self->mediaLoad_.pendingURL() != url) {
                return;
            }
            if (self->engine_->handle()) {
                self->commandWorker().command("stop");
            }
            self->didFailLoad(url, MPV_ERROR_LOADING_FAILED,
                "The file did not open within " + DecimalText::compact(AppPolicy::Playback::mediaLoadLimit())
                    + " seconds.",
                std::nullopt);
        });
}

void LibMPVPlaybackController::sendLoadFile(const std::filesystem::path& url, std::vector<std::string> arguments,
    MPVMediaLoadCoordinator::LoadNumber number)
{
    commandWorker().loadFile(std::move(arguments),
        [weak = weak_from_this(), number, session = mediaSession().id(), url](
            MPVCommandWorker::LoadFileResult result) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            // The file's entry may already have ended in a way that fails
            // the load before its id was known.
            const auto ended = self->mediaLoad_.sentFile(number,
                result.result >= 0 ? result.playlistEntryID : std::nullopt);
            if (ended) {
                self->didFailLoad(*ended, MPV_ERROR_LOADING_FAILED,
                    "The file ended before a picture could be prepared.", std::nullopt);
            } else if (result.result < 0 && self->mediaSession().id() == session && !self->mediaLoad_.fileIsLoaded()) {
                // A refused command starts no file and sends no event: only
                // its reply can end the load. A load or unload since then
                // already ended it.
                self->didFailLoad(url, result.result, std::nullopt, std::nullopt);
            }
        });
}

void LibMPVPlaybackController::unload()
{
    cancelReadings(playbackObservations_);
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "media.unloadRequested",
        [this] { return PlaybackTraceEvent { .state = PlaybackTraceStateSnapshot(core_->state()) }; });
    recordDecoderRecoveryCancellationIfNeeded("unload");
    cancelPendingPauseRequests();
    mediaLoad_ = MPVMediaLoadCoordinator();
    resetForLoad(std::nullopt, false);
    if (engine_->handle()) {
        commandWorker().command("stop");
    }
    core_->editState() = emptyState(core_->state());
    publishState();
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
}

bool LibMPVPlaybackController::relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!core_->state().url || *core_->state().url != from) {
        return false;
    }
    core_->editState().url = to;
    return true;
}

void LibMPVPlaybackController::setBackgroundPreloading(bool enabled)
{
    if (!engine_->handle()) {
        return;
    }
    commandWorker().setProperty("demuxer-readahead-secs", enabled ? "0" : "1");
}

void LibMPVPlaybackController::setPendingLoadPaused(bool paused)
{
    if (mediaLoad_.pendingURL()) {
        mediaLoad_.setRequestedPaused(paused);
    }
}

void LibMPVPlaybackController::completePendingLoad()
{
    if (!mediaLoad_.pendingURL() || !mediaLoad_.requestedPaused() || mediaLoad_.isRecoveringDecoder()) {
        return;
    }
    if (!core_->state().isPaused) {
        core_->editState().isPaused = true;
        publishState();
    }
    const auto& pending = stablePauseTransition_->pendingAnchor();
    if (core_->state().isAudioOnly() && pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad) {
        stablePauseTransition_->establishAnchor(*pending, core_->state().position, std::nullopt, std::nullopt, std::nullopt);
    }
}

void LibMPVPlaybackController::didFailLoad(const std::filesystem::path& url, int code, std::optional<std::string> reason,
    std::optional<std::string> recoveryCause)
{
    const std::string message = reason ? *reason : std::string(mpv_error_string(code));
    PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadFailed", [&] {
        return PlaybackTraceEvent {
            .payload = { { "mediaSessionID", mediaSession().id().rawValue().toString() }, { "error", std::int64_t(code) } },
        };
    });
    if (mediaLoad_.isRecoveringDecoder() || recoveryCause) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::command, "decoder.recoveryFailed", [&] {
            return PlaybackTraceEvent {
                .position = positionProjection(std::nullopt).position,
                .payload = { { "reason", recoveryCause.value_or("fileLoadError") },
                    { "decoderCore", decoderExecution_->identity().toString() } },
            };
        });
    }
    mediaLoad_ = MPVMediaLoadCoordinator();
    resetForLoad(std::nullopt, false);
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    core_->editState() = emptyState(core_->state());
    // The window sees the emptied playback before it hears why.
    publishState();
    if (onLoadFailure_) {
        onLoadFailure_(url, message);
    }
}

} // namespace orvan
