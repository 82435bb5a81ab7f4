#pragma once

#include "Diagnostics/Analysis/Ownership/PlaybackTraceOwnershipSummary.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>

// Recomputes from a trace file the ownership figures that the recorder
// writes into its session summary while it records, so tools can compare
// traces. Pure: safe on any thread, never fails.
namespace orvan::PlaybackTraceOwnershipSummarizer {

// Records in any order.
PlaybackTraceOwnershipSummary summarize(std::span<const PlaybackTraceRecord> records);

} // namespace orvan::PlaybackTraceOwnershipSummarizer
