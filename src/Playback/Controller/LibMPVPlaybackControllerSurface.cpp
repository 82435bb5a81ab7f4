#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <utility>

// What the window, input and media side read of a playback beyond its state:
// the views it draws on, whether a switched video track is still on its way,
// and who moves the playhead.
namespace orvan {

QWidget* LibMPVPlaybackController::videoView() const
{
    return &renderView_;
}

QWidget* LibMPVPlaybackController::projectionVideoView() const
{
    return projectionRenderView_;
}

bool LibMPVPlaybackController::isPreparingVideoTrack() const
{
    return positionOperations_ && positionOperations_->requestedVideoTrackID().has_value();
}

// The main view keeps the display colour and the backdrop, and redraws only
// for a change it can show.
void LibMPVPlaybackController::setColorProfileEnabled(bool enabled)
{
    renderView_.setColorProfileEnabled(enabled);
}

void LibMPVPlaybackController::setControlsBackdrop(double alpha)
{
    renderView_.setControlsBackdropAlpha(alpha);
}

ColorProfileDiagnostics LibMPVPlaybackController::colorProfileDiagnostics() const
{
    return {
        .videoProfile = observationPublisher_->observedVideoColor().videoProfile,
        .displayProfile = renderView_.displayColorProfileName(),
        .conversionEnabled = renderView_.colorProfileEnabled(),
        .iccModeActive = observationPublisher_->observedVideoColor().iccModeActive,
    };
}

void LibMPVPlaybackController::copyCurrentVideoFrame(VideoFrameCompletion completion)
{
    lazily().commandWorker().copyVideoFrame(std::move(completion));
}

} // namespace orvan
