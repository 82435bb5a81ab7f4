#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"

#include <cstdint>
#include <vector>

namespace orvan {

// Who owned the picture and the playhead around precise frame navigation,
// as recomputed from a recorded trace.
struct PlaybackTraceOwnershipSummary {
    std::int64_t samePositionFirstCandidates = 0;
    std::int64_t wrongDirectionFirstCandidates = 0;
    // Frames published after a step completed, and those of them drawn.
    std::int64_t postCompletionPublications = 0;
    std::int64_t postCompletionDraws = 0;
    // One payload per handoff into precise navigation, and per handoff back
    // to playback from a position, in record order.
    std::vector<PlaybackTracePayload> entryHandoffs;
    std::vector<PlaybackTracePayload> exitHandoffs;

    bool operator==(const PlaybackTraceOwnershipSummary&) const = default;
};

} // namespace orvan
