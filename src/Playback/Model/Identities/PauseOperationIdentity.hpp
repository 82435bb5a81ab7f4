#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <cstdint>

namespace orvan {

// One pause: the transport operation that took playback from playing to
// paused, and the generation of the paused-anchor settlement it establishes.
// Results of a pause correction or a drawn sample of a settling pause count
// only while both still match.
struct PauseOperationIdentity {
    TransportOperationToken transport;
    std::uint64_t anchorGeneration;

    bool operator==(const PauseOperationIdentity&) const = default;
};

} // namespace orvan
