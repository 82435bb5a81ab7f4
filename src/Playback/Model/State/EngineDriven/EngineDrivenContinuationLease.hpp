#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/PlaybackDirection.hpp"

#include <cstdint>
#include <string>

namespace orvan {

// Permission, carried by a stable pause, for the next engine-driven start to
// continue the paused pipeline instead of restoring playback with a seek. It
// is good only for the pipeline, decoder configuration, direction and rate
// it names.
struct EngineDrivenContinuationLease {
    MediaSessionID mediaSessionID;
    std::uint64_t pipelineLineageID = 0;
    std::string decoderConfiguration {};
    PlaybackDirection direction = PlaybackDirection::forward;
    double rate = 1;

    bool operator==(const EngineDrivenContinuationLease&) const = default;
};

} // namespace orvan
