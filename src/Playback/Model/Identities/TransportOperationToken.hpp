#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

namespace orvan {

// Names one transport operation of one media load. A result that comes back
// with a token other than its owner's current one is stale. Deliberately not
// hashable: tokens are compared, never used as keys.
class TransportOperationToken {
public:
    TransportOperationToken(const MediaSessionID& mediaSessionID, TransportGeneration generation)
        : mediaSessionID_(mediaSessionID)
        , generation_(generation)
    {
    }

    const MediaSessionID& mediaSessionID() const { return mediaSessionID_; }
    TransportGeneration generation() const { return generation_; }

    bool operator==(const TransportOperationToken&) const = default;

private:
    MediaSessionID mediaSessionID_;
    TransportGeneration generation_;
};

} // namespace orvan
