#pragma once

#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/PlaybackDirection.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Proof that an engine-driven start has moved: the engine position past the
// anchor in the direction of play and, where it was required, the frame
// publication that shows it.
struct EngineDrivenMovementConfirmation {
    TransportOperationToken token;
    PlaybackDirection direction = PlaybackDirection::forward;
    double rate = 0;
    double enginePosition = 0;
    double confirmedAt = 0; // seconds on the caller's monotonic clock
    std::optional<std::uint64_t> publicationSerial {};
    std::optional<std::uint64_t> publicationBaseline {};

    TransportGeneration generation() const { return token.generation(); }

    bool operator==(const EngineDrivenMovementConfirmation&) const = default;
};

} // namespace orvan
