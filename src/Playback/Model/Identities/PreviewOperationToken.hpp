#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

namespace orvan {

// Names one preview request and the transport movement under which it was
// made: the preview goes stale when either a newer preview or a newer
// transport operation has been issued. Deliberately not hashable.
class PreviewOperationToken {
public:
    PreviewOperationToken(const MediaSessionID& mediaSessionID, TransportGeneration transportGeneration,
        PreviewGeneration generation)
        : mediaSessionID_(mediaSessionID)
        , transportGeneration_(transportGeneration)
        , generation_(generation)
    {
    }

    const MediaSessionID& mediaSessionID() const { return mediaSessionID_; }
    TransportGeneration transportGeneration() const { return transportGeneration_; }
    PreviewGeneration generation() const { return generation_; }

    bool operator==(const PreviewOperationToken&) const = default;

private:
    MediaSessionID mediaSessionID_;
    TransportGeneration transportGeneration_;
    PreviewGeneration generation_;
};

} // namespace orvan
