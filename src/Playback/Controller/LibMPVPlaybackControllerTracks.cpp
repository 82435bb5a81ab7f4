#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Platform/MainThread.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Model/PlaybackControlling.hpp"
#include "Playback/Movement/AppDrivenMovement.hpp"
#include "Playback/Stepping/MPVAudioPreviewManager.hpp"
#include "Rendering/MPVRenderViewMainPresentation.hpp"
#include "Shared/DecimalText.hpp"

#include <string>
#include <string_view>
#include <utility>

// Track, subtitle and sound choices. Selections and subtitle visibility are
// not kept here: the next poll brings them into the state. Volume and mute
// are the user's and are stored at once; the sound writes go straight to the
// engine from this thread, so they never wait behind a seek on the decoder
// queue.
namespace orvan {

namespace {

constexpr const char* subtitleMarginProperty = "sub-margin-y-offset";

} // namespace

void LibMPVPlaybackController::refreshTrackList()
{
    refreshState(true);
}

void LibMPVPlaybackController::selectAudioTrack(std::int64_t id)
{
    writeEngineProperty("aid", std::to_string(id));
    // The previews follow the choice even before there is an engine to tell.
    audioPreviewManager_->setAudioTrack(id);
    if (appDrivenMovement_) {
        appDrivenMovement_->restartContinuousAudioAfterTrackChange();
    }
}

void LibMPVPlaybackController::selectVideoTrack(std::int64_t id)
{
    writeEngineProperty("vid", std::to_string(id));
}

void LibMPVPlaybackController::selectSubtitleTrack(std::int64_t id)
{
    writeEngineProperty("sid", std::to_string(id));
}

void LibMPVPlaybackController::setSubtitlesVisible(bool visible)
{
    setFlag("sub-visibility", visible);
}

void LibMPVPlaybackController::setSubtitleMarginOffset(double offset)
{
    const auto margin = PlaybackControlling::appliedSubtitleMarginOffset(offset);
    if (!margin || !mpv_) {
        return;
    }
    writeEngineAsync(subtitleMarginProperty, std::to_string(*margin));
}

// Straight to the main handle, without waiting behind the decoder queue; a
// write the engine refuses outright goes again through the worker, whose
// result nobody waits for.
void LibMPVPlaybackController::writeEngineAsync(const std::string& name, const std::string& value)
{
    showPictureChangeWhilePaused(name);
    const auto requestID = takeAsyncRequestID();
    const auto write = dialect_.propertyWrite(name, value);
    const int result = api_.setPropertyStringAsync(mpv_, requestID, write.name, write.value);
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "command.property", [&] {
        return PlaybackTraceEvent {
            .requestID = requestID,
            .payload = { { "property", name }, { "value", value }, { "queue", "primary-async" },
                { "immediateResult", std::int64_t(result) } },
        };
    });
    if (result < 0) {
        commandWorker().setProperty(name, value);
    }
}

// A settled pause holds its frame on screen, so the engine's redraw of it
// with a subtitle chosen, shown, hidden or lifted would stay unseen. The
// hold follows the redraw instead: the same frame, the same position, and
// the pause stays settled. Answers the command, if any, that makes the
// engine draw the change, to be sent after the write.
std::optional<std::vector<std::string>> LibMPVPlaybackController::showPictureChangeWhilePaused(std::string_view name)
{
    if (!MPVEngineDialect::redrawsPictureInPlace(name)) {
        return std::nullopt;
    }
    const auto owner = mainPresentation_->presentationHoldOwner();
    if (!owner || !owner->is<FramePresentationHoldOwner::SettledPause>()
        || !mainPresentation_->followHeldPictureRedraws(*owner)) {
        return std::nullopt;
    }
    return dialect_.pausedPictureRefresh(name);
}

// Media replacement waits on this completion before it shows the incoming
// playback, so it comes exactly once, on a later turn of the main loop,
// whether or not anything could be written.
void LibMPVPlaybackController::prepareSubtitleMarginOffset(double offset, std::function<void()> completion)
{
    auto complete = [completion = std::move(completion)](int) {
        if (completion) {
            completion();
        }
    };
    const auto margin = PlaybackControlling::appliedSubtitleMarginOffset(offset);
    if (!margin || !mpv_) {
        MainThread::post([complete = std::move(complete)] { complete(0); });
        return;
    }
    commandWorker().setProperty(subtitleMarginProperty, std::to_string(*margin), std::move(complete));
}

void LibMPVPlaybackController::addSubtitle(const std::filesystem::path& url)
{
    if (mpv_) {
        commandWorker().command("sub-add", { url.string(), "cached" });
    }
}

void LibMPVPlaybackController::removeSubtitle(std::int64_t id)
{
    if (mpv_) {
        commandWorker().command("sub-remove", { std::to_string(id) });
    }
}

void LibMPVPlaybackController::setVolume(double volume)
{
    const double requested = volume >= 0 ? volume : 0;
    const double displayed = requested < 100 ? requested : 100;
    if (state_.volume != displayed) {
        state_.volume = displayed;
        publishState();
    }
    const double engineValue = VolumeScale::mpvVolume(requested);
    volumeUpdates_.submit({ .displayedValue = displayed, .mpvValue = engineValue });
    audioPreviewManager_->setVolume(engineValue);
    sendNextVolumeUpdate();
}

// One volume write in flight at a time; values that arrive meanwhile replace
// one another, and only the newest goes out once the engine has answered.
void LibMPVPlaybackController::sendNextVolumeUpdate()
{
    if (!mpv_) {
        return;
    }
    const auto requestID = takeAsyncRequestID();
    const auto update = volumeUpdates_.beginNext(requestID);
    if (!update) {
        return;
    }
    const std::string text = DecimalText::shortest(update->mpvValue);
    if (api_.setPropertyStringAsync(mpv_, requestID, "volume", text) >= 0) {
        return;
    }
    volumeUpdates_.complete(requestID);
    writeEngineProperty("volume", text);
}

void LibMPVPlaybackController::volumeReplyReceived(std::uint64_t requestID)
{
    if (volumeUpdates_.complete(requestID)) {
        sendNextVolumeUpdate();
    }
}

// While the continuous preview owns the sound the engine stays muted; the
// state keeps what the user chose.
void LibMPVPlaybackController::setMuted(bool muted)
{
    setFlag("mute", muted || primaryAudioIsSuppressed_);
    if (state_.isMuted != muted) {
        state_.isMuted = muted;
        publishState();
    }
    audioPreviewManager_->setMuted(muted);
}

} // namespace orvan
