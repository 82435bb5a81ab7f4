#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>
#include <vector>

// Invariants of moving playback: "forward-playhead-rollback" and
// "app-driven-video-stalled". Pure functions of the records.
namespace orvan::PlaybackTraceMovementChecks {

// Records in any order; issues in record order.
std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records);

// The same over records already in sequence order.
std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records);

} // namespace orvan::PlaybackTraceMovementChecks
