#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceStateSnapshot.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What a recording site knows about one event; the recorder adds the
// session, sequence, time and scenario step. Built with designated
// initializers naming only what the site has:
//   {.operationID = id, .position = target, .payload = {{"reason", "user"}}}
struct PlaybackTraceEvent {
    std::optional<std::uint64_t> operationID {};
    std::optional<std::uint64_t> requestID {};
    std::optional<std::uint64_t> generationID {};
    std::optional<double> position {};
    std::optional<double> requestedPosition {};
    std::optional<double> stablePosition {};
    std::optional<std::uint64_t> publicationSerial {};
    std::optional<PlaybackTraceStateSnapshot> state {};
    PlaybackTracePayload payload {};
};

} // namespace orvan
