#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/PlaybackGenerationCounter.hpp"
#include "Playback/Transport/PlaybackTransportSessionHost.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include <functional>
#include <memory>

namespace orvan {

// One loaded media of one playback: what must start afresh with every load.
// Its identity tags every token, anchor, lease and frame provenance of the
// load, so late results of an earlier load are recognised. Never reused for a
// second load. Main thread only; the identity and the generations it issues
// may travel with the work they tag.
class PlaybackMediaSession final {
public:
    // The transport starts paused under a fresh identity. The host (the
    // engine controller) is held weakly; nothing is called while building.
    explicit PlaybackMediaSession(std::weak_ptr<PlaybackTransportSessionHost> transportHost,
        std::function<void()> onTransportStateChange = {});
    PlaybackMediaSession(const PlaybackMediaSession&) = delete;
    PlaybackMediaSession& operator=(const PlaybackMediaSession&) = delete;

    // The transport's identity, read through each time.
    const MediaSessionID& id() const { return transport_->mediaSessionID(); }

    PlaybackTransportSession& transport() { return *transport_; }
    const PlaybackTransportSession& transport() const { return *transport_; }

    // Owners advance it to issue a preview generation, or to make every
    // preview still outstanding stale.
    PlaybackGenerationCounter<PreviewGeneration>& previewGenerations() { return previewGenerations_; }
    const PlaybackGenerationCounter<PreviewGeneration>& previewGenerations() const { return previewGenerations_; }

private:
    // The only strong reference; shared solely so the transport can be
    // referred to weakly.
    const std::shared_ptr<PlaybackTransportSession> transport_;
    PlaybackGenerationCounter<PreviewGeneration> previewGenerations_ {};
};

} // namespace orvan
