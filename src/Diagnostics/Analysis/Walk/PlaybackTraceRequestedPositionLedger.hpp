#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <set>

namespace orvan {

// A requested position shown on the timeline must be both resolved
// (acknowledged or cancelled) and removed before the trace ends.
class PlaybackTraceRequestedPositionLedger final {
public:
    void visit(const PlaybackTraceRecord& record);
    // One "seek-acknowledgment" issue per unsettled operation, in ascending
    // operation id, with sequence 0.
    void finish(PlaybackTraceInvariantReport& report) const;

private:
    std::set<std::uint64_t> installed_;
    std::set<std::uint64_t> resolved_;
    std::set<std::uint64_t> removed_;
};

} // namespace orvan
