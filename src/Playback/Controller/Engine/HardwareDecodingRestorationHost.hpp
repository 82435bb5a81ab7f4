#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the restoration of the engine's hardware decoding asks of the
// playback it restores: what is in place, and whether playback still moves
// on the engine's clock. Main thread only.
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
};

} // namespace orvan
