#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// A named set of values measured over a recorded trace.
struct PlaybackTraceMetric {
    std::string name;
    std::optional<std::uint64_t> operationID;
    PlaybackTracePayload values;

    bool operator==(const PlaybackTraceMetric&) const = default;
};

} // namespace orvan
