#pragma once

#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/PlaybackDirection.hpp"

#include <cstdint>

namespace orvan {

// The last engine movement that was confirmed, and on which pipeline.
struct EngineDrivenConfirmedProgress {
    std::uint64_t lineageID = 0;
    TransportGeneration movementGeneration { 0 };
    PlaybackDirection direction = PlaybackDirection::forward;
    double rate = 0;
    double position = 0;

    bool operator==(const EngineDrivenConfirmedProgress&) const = default;
};

} // namespace orvan
