#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>
#include <vector>

// Recovery from lost engine events: lost evidence must lead to a reload
// request, the lost command queue must then be retired at a media boundary,
// and a reload must reach a terminal outcome, each within its budget.
// Budgets are judged only at records: a trace that ends inside a budget
// raises nothing for it. Used by the invariant checker only.
namespace orvan::PlaybackTraceDecoderRecoveryChecks {

// Records in any order; issues in record order.
std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records);

// The same over records already in sequence order.
std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records);

} // namespace orvan::PlaybackTraceDecoderRecoveryChecks
