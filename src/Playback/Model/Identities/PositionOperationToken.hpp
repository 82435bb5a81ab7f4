#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

namespace orvan {

// Names one position operation of one media load. A result that comes back
// with a token other than its owner's current one is stale. Deliberately not
// hashable: tokens are compared, never used as keys.
class PositionOperationToken {
public:
    PositionOperationToken(const MediaSessionID& mediaSessionID, PositionOperationGeneration generation)
        : mediaSessionID_(mediaSessionID)
        , generation_(generation)
    {
    }

    const MediaSessionID& mediaSessionID() const { return mediaSessionID_; }
    PositionOperationGeneration generation() const { return generation_; }

    bool operator==(const PositionOperationToken&) const = default;

private:
    MediaSessionID mediaSessionID_;
    PositionOperationGeneration generation_;
};

} // namespace orvan
