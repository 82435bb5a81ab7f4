#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// A paused position that has settled: the engine is paused there and, where
// a frame publication was required, the frame that shows it has been
// published. Only an established anchor may start the next movement or be
// shown as the paused position.
struct StablePlaybackAnchor {
    MediaSessionID mediaSessionID;
    // The anchor coordinator's generation when the settlement began.
    std::uint64_t generation = 0;
    double position = 0; // seconds; always finite
    // Absent when the settlement needed no frame publication.
    std::optional<std::uint64_t> publicationSerial {};

    bool operator==(const StablePlaybackAnchor&) const = default;
};

} // namespace orvan
