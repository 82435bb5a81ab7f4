#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// What is shown and why, for trace records of any subsystem.
struct FramePresentationTraceSnapshot {
    std::optional<std::uint64_t> heldPublicationSerial {};
    std::uint64_t latestPublicationSerial = 0;
    std::optional<std::uint64_t> drawnPublicationSerial {};
    // The hold owner's diagnostics description, or this when nothing holds.
    std::string presentationOwner = "mpvLatest";

    bool operator==(const FramePresentationTraceSnapshot&) const = default;
};

} // namespace orvan
