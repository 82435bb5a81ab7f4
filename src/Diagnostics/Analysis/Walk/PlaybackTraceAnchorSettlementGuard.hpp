#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

namespace orvan {

// While the paused anchor is settling, no operation that starts from the
// paused position may begin; components also report broken anchor
// invariants themselves, under names beginning with "invariant.".
class PlaybackTraceAnchorSettlementGuard final {
public:
    // The record must outlive the guard: the pending settlement refers to it.
    void visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report);

private:
    void stableEstablished(const PlaybackTraceRecord& record);
    void operationRequested(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report) const;
    bool startsSettlementsFrameResult(const PlaybackTraceRecord& request) const;

    const PlaybackTraceRecord* pending_ = nullptr; // the unmatched "anchor.settlementBegan"
};

} // namespace orvan
