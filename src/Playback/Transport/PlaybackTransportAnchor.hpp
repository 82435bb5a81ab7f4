#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// Where a new transport mode starts from, with whatever is known about the
// frame that shows it.
struct PlaybackTransportAnchor {
    // Which clock the position was read from.
    enum class Origin {
        engineProgress,
        logicalPosition,
    };

    double position = 0; // seconds on the media timeline
    std::optional<std::uint64_t> publicationSerial {};
    std::optional<std::uint64_t> pipelineLineageID {};
    Origin origin = Origin::engineProgress;

    bool operator==(const PlaybackTransportAnchor&) const = default;
};

} // namespace orvan
