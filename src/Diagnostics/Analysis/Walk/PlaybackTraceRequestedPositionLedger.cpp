/*
 * Sorts operation ids into sets by record name during the walk and compares the sets only in
 * finish. The order of an operation's records therefore does not matter, and repeated records
 * change nothing. Records without an operation id are skipped.
 */
#include "Diagnostics/Analysis/Walk/PlaybackTraceRequestedPositionLedger.hpp"

#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"

namespace orvan {

void PlaybackTraceRequestedPositionLedger::visit(const PlaybackTraceRecord& record)
{
    if (!record.operationID)
        return;
    const std::uint64_t operation = *record.operationID;
    const auto& name = record.name;
    if (name == "seek.requestedPositionInstalled")
        installed_.insert(operation);
    if (name == "seek.requestedPositionAcknowledged" || name == "seek.requestedPositionCancelled")
        resolved_.insert(operation);
    // A cancellation takes the position off the timeline as well.
    if (name == "seek.requestedPositionCancelled" || name == "seek.requestedPositionRemoved")
        removed_.insert(operation);
}

void PlaybackTraceRequestedPositionLedger::finish(PlaybackTraceInvariantReport& report) const
{
    // Operation 4, installed and acknowledged but not removed, is reported; a cancellation alone
    // settles it, since it enters both sets. Ids that were never installed are not looked at.
    for (const std::uint64_t operation : installed_) {
        if (resolved_.contains(operation) && removed_.contains(operation))
            continue;
        report.issues.push_back({ "seek-acknowledgment", 0,
            "Requested-position operation " + PlaybackTraceNumberText::decimal(operation)
                + " lacks resolution or removal." });
    }
}

} // namespace orvan
