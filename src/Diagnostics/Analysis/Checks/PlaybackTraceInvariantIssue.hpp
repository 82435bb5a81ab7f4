#pragma once

#include <cstdint>
#include <string>

namespace orvan {

// One broken invariant found in a recorded trace.
struct PlaybackTraceInvariantIssue {
    // The invariant's identifier, or the name of the record with which a
    // component reported a broken invariant itself.
    std::string invariant;
    // The sequence of the record at which it was found; 0 when it was found
    // only after every record had been read.
    std::uint64_t sequence = 0;
    std::string message;

    bool operator==(const PlaybackTraceInvariantIssue&) const = default;
};

} // namespace orvan
