#include "Diagnostics/Analysis/Checks/PlaybackTraceMovementChecks.hpp"

#include "Diagnostics/Analysis/Movement/PlaybackTraceAppDrivenStallTracker.hpp"
#include "Diagnostics/Analysis/Movement/PlaybackTraceForwardRollbackTracker.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

namespace orvan::PlaybackTraceMovementChecks {
namespace {

// Inputs after which neither the playhead nor the picture is expected to
// continue the earlier movement: a new media, a jump, a scrub, a frame step,
// or a reversing tracking rate.
bool resetsMovement(const PlaybackTraceRecord& record)
{
    const auto& name = record.name;
    if (name == "media.context" || name == "seek.requested" || name == "timeline.scrubBegan"
        || name == "frame.stepRequested")
        return true;
    if (name != "tracking.rateRequested")
        return false;
    const auto rate = PlaybackTracePayloadReading::number(record, "rate");
    return rate && *rate < 0;
}

} // namespace

std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records)
{
    return checkOrdered(PlaybackTraceRecordOrder::bySequence(records));
}

std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records)
{
    std::vector<PlaybackTraceInvariantIssue> issues;
    PlaybackTraceForwardRollbackTracker rollback;
    PlaybackTraceAppDrivenStallTracker stall;
    for (const PlaybackTraceRecord* record : records) {
        if (resetsMovement(*record)) {
            rollback.reset();
            stall.reset();
        }
        rollback.observe(*record, issues);
        stall.observe(*record, issues);
    }
    return issues;
}

} // namespace orvan::PlaybackTraceMovementChecks
