#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the restoration of the engine's hardware decoding asks of the
// playback it restores: what is in place, whether playback still moves on
// the engine's clock, and the end of the pipeline that decoded another way.
// Main thread only.
class HardwareDecodingRestorationHost {
public:
    // The media, transport and engine decoder pipeline in place: a
    // restoration lands only on the ones it began with.
    struct Scope {
        MediaSessionID mediaSession;
        TransportGeneration transportGeneration;
        std::optional<std::uint64_t> pipelineLineageID;

        bool operator==(const Scope&) const = default;
    };

    virtual ~HardwareDecodingRestorationHost() = default;

    virtual Scope restorationScope() = 0;
    // The position follows engine-driven movement, as the transport projects it.
    virtual bool followsEngineDrivenMovement() = 0;
    // The engine's decoder pipeline is no longer one to continue, and neither
    // is the pause's lease on it.
    virtual void dropEnginePipeline() = 0;
};

} // namespace orvan
