#include "Diagnostics/Analysis/Walk/PlaybackTraceAnchorSettlementGuard.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;

void PlaybackTraceAnchorSettlementGuard::visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    const auto& name = record.name;
    if (name == "anchor.settlementBegan")
        pending_ = &record;
    else if (name == "anchor.stableEstablished")
        stableEstablished(record);
    if (name.starts_with("invariant."))
        report.issues.push_back({ name, record.sequence, "Playback anchor invariant reported at its source." });
    if (name == "seek.requested" || name == "frame.stepRequested")
        operationRequested(record, report);
}

void PlaybackTraceAnchorSettlementGuard::stableEstablished(const PlaybackTraceRecord& record)
{
    // An anchor of unknown generation cannot prove that a known settlement ended.
    if (pending_ && (!pending_->generationID || pending_->generationID == record.generationID))
        pending_ = nullptr;
}

void PlaybackTraceAnchorSettlementGuard::operationRequested(
    const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report) const
{
    if (!pending_ || (record.state && !record.state->paused))
        return;
    if (Reading::isTrue(record, "supersedesPendingSettlement") || startsSettlementsFrameResult(record))
        return;
    report.issues.push_back({ "operation-started-during-anchor-settlement", record.sequence,
        "Origin-dependent operation started before the paused anchor settled." });
}

// A frame navigation settles by stepping to exactly the position it asked
// for; that step is the settlement's own work, not an operation racing it.
bool PlaybackTraceAnchorSettlementGuard::startsSettlementsFrameResult(const PlaybackTraceRecord& request) const
{
    return request.name == "frame.stepRequested" && Reading::textEquals(*pending_, "reason", "frameNavigation")
        && request.position && pending_->requestedPosition && *request.position == *pending_->requestedPosition;
}

} // namespace orvan
