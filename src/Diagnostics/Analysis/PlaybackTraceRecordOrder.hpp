#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>
#include <vector>

// Analysis reads records in the order they were appended, whatever order a
// caller collected them in. Ordering pointers rather than copies keeps large
// trace files cheap; the records themselves are never changed.
namespace orvan::PlaybackTraceRecordOrder {

using Ordered = std::vector<const PlaybackTraceRecord*>;

// Ascending `sequence`; records with equal sequence keep their input order.
// The pointers refer into `records`, which must outlive the result.
Ordered bySequence(std::span<const PlaybackTraceRecord> records);

} // namespace orvan::PlaybackTraceRecordOrder
