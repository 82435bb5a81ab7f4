#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Model/Tracks/SubtitleMarginOffset.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"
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

void LibMPVPlaybackController::selectAudioTrack(std::int64_t id)
{
    engine_->writeProperty("aid", std::to_string(id));
    // The previews follow the choice even before there is an engine to tell.
    audioPreviewManager_->setAudioTrack(id);
    if (appDrivenMovement_) {
        appDrivenMovement_->restartContinuousAudioAfterTrackChange();
    }
}

void LibMPVPlaybackController::selectVideoTrack(std::int64_t id)
{
    engine_->writeProperty("vid", std::to_string(id));
}

void LibMPVPlaybackController::selectSubtitleTrack(std::int64_t id)
{
    engine_->writeProperty("sid", std::to_string(id));
}

void LibMPVPlaybackController::setSubtitlesVisible(bool visible)
{
    engine_->setFlag("sub-visibility", visible);
}

void LibMPVPlaybackController::setSubtitleMarginOffset(double offset)
{
    const auto margin = appliedSubtitleMarginOffset(offset);
    if (!margin || !engine_->handle()) {
        return;
    }
    engine_->writeAsync(subtitleMarginProperty, std::to_string(*margin));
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
    const auto margin = appliedSubtitleMarginOffset(offset);
    if (!margin || !engine_->handle()) {
        MainThread::post([complete = std::move(complete)] { complete(0); });
        return;
    }
    commandWorker().setProperty(subtitleMarginProperty, std::to_string(*margin), std::move(complete));
}

void LibMPVPlaybackController::addSubtitle(const std::filesystem::path& url)
{
    if (engine_->handle()) {
        commandWorker().command("sub-add", { url.string(), "cached" });
    }
}

void LibMPVPlaybackController::removeSubtitle(std::int64_t id)
{
    if (engine_->handle()) {
        commandWorker().command("sub-remove", { std::to_string(id) });
    }
}

void LibMPVPlaybackController::setVolume(double volume)
{
    const double requested = volume >= 0 ? volume : 0;
    const double displayed = requested < 100 ? requested : 100;
    if (core_->state().volume != displayed) {
        core_->editState().volume = displayed;
        observationPublisher_->publishState();
    }
    const double engineValue = VolumeScale::mpvVolume(requested);
    engine_->submitVolume({ .displayedValue = displayed, .mpvValue = engineValue });
    audioPreviewManager_->setVolume(engineValue);
    engine_->sendNextVolumeUpdate();
}

// While the continuous preview owns the sound the engine stays muted; the
// state keeps what the user chose.
void LibMPVPlaybackController::setMuted(bool muted)
{
    engine_->setFlag("mute", muted || core_->primaryAudioIsSuppressed());
    if (core_->state().isMuted != muted) {
        core_->editState().isMuted = muted;
        observationPublisher_->publishState();
    }
    audioPreviewManager_->setMuted(muted);
}

} // namespace orvan
