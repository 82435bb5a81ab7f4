/*
 * Builds the transport of one media load, paused from the start, moving the weak host and the
 * callback into it.
 */
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"

namespace orvan {

PlaybackMediaSession::PlaybackMediaSession(std::weak_ptr<PlaybackTransportSessionHost> transportHost,
    std::function<void()> onTransportStateChange)
    : transport_(PlaybackTransportSession::create(std::move(transportHost), PlaybackTransportMode::paused(),
        std::move(onTransportStateChange)))
{
}

} // namespace orvan
