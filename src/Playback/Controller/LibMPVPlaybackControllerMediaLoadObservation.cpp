#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Playback/Engine/MPVDecoderFrameEvidence.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/MPVSeekResult.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Rendering/MPVRenderView.hpp"
#include "Rendering/MPVRenderViewMainPresentation.hpp"

// How a media load learns that the engine has settled where it was asked to
// open: readings while the load is prepared, the capture of the picture
// they prove, and the one positioning seek for a paused load that does not
// settle by itself.
#include <mpv/client.h>

namespace orvan {

// What the positioning seek was submitted for; its result counts only while
// all of it still holds.
struct LibMPVPlaybackController::PausedLoadSeek {
    MediaSessionID media;
    StablePauseTransition::Pending settlement;
    std::filesystem::path url;
};

void LibMPVPlaybackController::mediaLoadObservationReceived(const MPVPlaybackObservation& observation,
    const std::string& trigger)
{
    // An activation keeps the old picture until this playback's first frame.
    // Once media replacement has committed and let go of that picture, no
    // first frame is awaited any more: the load's own capture is what
    // completes the activation then.
    if (firstActivatedFrame_ && renderView_.framePresentationHoldOwner() == FramePresentationHoldOwner::mediaReplacement()
        && !renderView_.hasRetainedInitialPicture()) {
        return;
    }
    const auto evidence = MPVDecoderFrameEvidence::settledLoad(observation);
    PlaybackTrace::shared().record(PlaybackTraceCategory::mpvEvent, "media.loadReadinessSampled", [&] {
        return PlaybackTraceEvent {
            .position = observation.doubleValue("time-pos"),
            .payload = {
                { "trigger", trigger },
                { "mediaSessionID", mediaSession().id().rawValue().toString() },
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
    const auto& pending = stablePauseTransition_->pendingAnchor();
    if (!(held && held->isMediaReplacement()) && pending) {
        // The load's settlement keeps the picture it captures on screen.
        const auto owner = FramePresentationHoldOwner::settledPause(pending->generation);
        if (held != owner) {
            mainPresentation_->holdPresentation(owner);
        }
    }
    renderView_.captureMediaLoadFrame(mediaSession().id(), *evidence);
}

void LibMPVPlaybackController::finishPausedLoadPositionWithSeek()
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    const auto url = mediaLoad_.pendingURL();
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::mediaLoad || !url
        || !mediaLoad_.beginPausedSeek()) {
        return;
    }
    PausedLoadSeek seek { mediaSession().id(), *pending, *url };
    const double target = pending->proposedPosition.value_or(core_->committedPosition());
    positionCommands()->seekWithEvidence(pending->generation, target, true, true,
        [weak = weak_from_this(), seek = std::move(seek)](MPVSeekResult result) {
            if (const auto self = weak.lock()) {
                self->pausedLoadSeekFinished(seek, result);
            }
        });
}

void LibMPVPlaybackController::pausedLoadSeekFinished(const PausedLoadSeek& seek, const MPVSeekResult& result)
{
    // Another file, an unload or a new settlement has made the seek moot.
    if (mediaSession().id() != seek.media || !mediaLoad_.awaitingPausedSeek()
        || stablePauseTransition_->pendingAnchor() != seek.settlement) {
        return;
    }
    if (!result.evidence()) {
        didFailLoad(seek.url, MPV_ERROR_GENERIC, "The saved video position could not be restored.", std::nullopt);
        return;
    }
    mediaLoad_.completePausedSeek();
    playbackObservations().requestMediaLoadReadiness("pausedSeekCompleted", true);
}

} // namespace orvan
