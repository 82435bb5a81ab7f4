#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Position/PositionOperations.hpp"
#include "Rendering/MPVRenderView.hpp"

#include <cmath>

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

std::optional<PlaybackMovementRegime> LibMPVPlaybackController::movementRegime() const
{
    const auto internal = internalPlaybackState();
    if (internal.as<EngineDrivenPlaybackSession>()) {
        return PlaybackMovementRegime::primaryClock;
    }
    if (internal.as<AppDrivenPlaybackSession>()) {
        return PlaybackMovementRegime::logicalClock;
    }
    if (internal.as<PlaybackTransition>()) {
        return PlaybackMovementRegime::goalDirected;
    }
    return std::nullopt;
}

// Only the preferred speed is kept here; the transport does not yet follow it.
void LibMPVPlaybackController::setSpeed(double rate)
{
    if (std::isnan(rate)) {
        return;
    }
    preferredSpeed_ = rate < 0.01 ? 0.01 : (rate > 100 ? 100 : rate);
}

} // namespace orvan
