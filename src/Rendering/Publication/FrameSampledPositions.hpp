#pragma once

#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Which playback time the picture of a publication serial shows. A decoder
// command's own evidence is trusted over anything sampled; sampled positions
// are kept for a window of recent serials plus the one on screen. Every
// function here expects the pipeline's lock to be held by the caller.
struct FrameSampledPositions {
    // How many serials before the latest keep their positions.
    static constexpr std::uint64_t retainedSerialWindow = 32;

    static void store(FramePipelineState& state, double position, std::uint64_t serial);
    // Stores an observed position only when it is finite and serial still
    // names a publication of exactly this origin; capture publications take
    // their position from their evidence and refuse observations.
    static bool recordObserved(FramePipelineState& state, std::optional<double> position, std::uint64_t serial,
        const FramePublicationOrigin& origin);
    static std::optional<double> lookup(const FramePipelineState& state, std::uint64_t serial,
        const std::optional<MediaSessionID>& mediaSessionID);
};

} // namespace orvan
