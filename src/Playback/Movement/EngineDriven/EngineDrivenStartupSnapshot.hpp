#pragma once

#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenPipelineCompatibility.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// What the engine controller knows when an engine-driven handoff starts.
struct EngineDrivenStartupSnapshot {
    // Where the pipeline would continue from.
    EngineDrivenPipelineSource source = EngineDrivenPipelineSource::other;
    // The lineage under which the authoritative playback position was committed.
    std::optional<std::uint64_t> authoritativeLineageID {};
    PlaybackDirection currentDirection = PlaybackDirection::forward;
    double currentRate = 0;
    PlaybackMovementRegime currentRegime = PlaybackMovementRegime::discrete;
    // The engine's current hardware decoding mode.
    std::optional<std::string> decoderConfiguration {};
    // A seek or restart is still outstanding.
    bool hasPendingPositionOrRestartWork = false;
    // The picture on screen can stay there while the start is proven.
    bool canHoldCurrentFrame = false;

    bool operator==(const EngineDrivenStartupSnapshot&) const = default;
};

} // namespace orvan
