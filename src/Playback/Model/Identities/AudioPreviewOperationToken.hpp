#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

namespace orvan {

// Names one audio preview request of one media load. A result that comes back
// with a token other than its owner's current one is stale. Deliberately not
// hashable: tokens are compared, never used as keys.
class AudioPreviewOperationToken {
public:
    AudioPreviewOperationToken(const MediaSessionID& mediaSessionID, AudioPreviewGeneration generation)
        : mediaSessionID_(mediaSessionID)
        , generation_(generation)
    {
    }

    const MediaSessionID& mediaSessionID() const { return mediaSessionID_; }
    AudioPreviewGeneration generation() const { return generation_; }

    bool operator==(const AudioPreviewOperationToken&) const = default;

private:
    MediaSessionID mediaSessionID_;
    AudioPreviewGeneration generation_;
};

} // namespace orvan
