#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// The transport summary that drawing traces carry, supplied by the playback
// engine controller.
struct RenderTransportTraceSnapshot {
    std::string transportMode;
    double requestedRate = 0;
    std::optional<double> mpvSpeed {};
    std::uint64_t transportGeneration = 0;
    std::optional<std::uint64_t> pipelineLineageID {};

    bool operator==(const RenderTransportTraceSnapshot&) const = default;
};

} // namespace orvan
