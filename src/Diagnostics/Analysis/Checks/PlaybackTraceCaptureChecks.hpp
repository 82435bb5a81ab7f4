#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>
#include <vector>

// Provenance of frames published as proof of a position: a seek or native
// step capture must be tied to an established engine receipt of the same
// decoder core, boundary and command, must not outlive its boundary, and
// steps and logical pauses that need such a frame must end with it drawn.
namespace orvan::PlaybackTraceCaptureChecks {

// Records in any order; issues in record order.
std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records);

// The same over records already in sequence order.
std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records);

} // namespace orvan::PlaybackTraceCaptureChecks
