#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What a reading must still match when it comes back: the media, the state
// and the pause settlement it was asked for, the decoder revision it was
// asked in, and what the host had last seen of the engine. Publication and
// media-load reads leave the two preceding values absent.
struct MPVPlaybackObservationScope {
    MediaSessionID media;
    InternalPlaybackState state;
    std::optional<std::uint64_t> pauseGeneration {};
    std::uint64_t decoderRevision = 0;
    std::optional<double> precedingPosition {};
    std::optional<bool> precedingPause {};

    // Field by field; a position that is not a number matches nothing, not
    // even itself.
    bool operator==(const MPVPlaybackObservationScope&) const = default;
};

} // namespace orvan
