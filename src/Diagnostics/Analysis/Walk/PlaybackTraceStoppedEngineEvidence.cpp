/*
 * Checks that a step which requires a stopped engine completes on the position and serial
 * confirmed for that same operation. A start clears the operation's state, a ready command opens a
 * settlement, observations feed it, and a confirmation near the settled position becomes the
 * evidence. Completion then compares against that evidence. All state is keyed by operation id,
 * and records must arrive in trace order for it to mean anything.
 */
#include "Diagnostics/Analysis/Walk/PlaybackTraceStoppedEngineEvidence.hpp"

#include "Diagnostics/Analysis/PlaybackTraceAnalysisTolerance.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <cmath>

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;

namespace {

// A settlement that has already begun, so observations can be fed to it at once.
PausedEngineSettlement begunSettlement()
{
    PausedEngineSettlement settlement;
    settlement.begin();
    return settlement;
}

// False while nothing has settled; a distance of exactly the tolerance still counts as near.
bool isNear(const std::optional<double>& stable, double position)
{
    return stable && std::fabs(*stable - position) <= PlaybackTraceAnalysisTolerance::position;
}

} // namespace

void PlaybackTraceStoppedEngineEvidence::visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    if (!record.operationID)
        return;
    const std::uint64_t operation = *record.operationID;
    const auto& name = record.name;
    if (name == "frame.discreteStarted")
        started(operation);
    else if (name == "frame.nativeCommandReady")
        commandReady(operation);
    else if (name == "frame.nativeCaptureRejected")
        captureRejected(operation);
    else if (name == "frame.stoppedEngineObservation")
        observed(record, operation);
    else if (name == "frame.stoppedEngineConfirmed")
        confirmed(record, operation);
    else if (name == "frame.discreteCompleted")
        completed(record, operation, report);
}

std::optional<double> PlaybackTraceStoppedEngineEvidence::stablePosition(std::uint64_t operationID) const
{
    const auto settlement = settlements_.find(operationID);
    return settlement != settlements_.end() ? settlement->second.stablePosition() : std::nullopt;
}

// Drops whatever an earlier use of the same operation id left behind, so old evidence cannot vouch
// for the new step.
void PlaybackTraceStoppedEngineEvidence::started(std::uint64_t operationID)
{
    ready_.erase(operationID);
    settlements_.erase(operationID);
    evidence_.erase(operationID);
}

void PlaybackTraceStoppedEngineEvidence::commandReady(std::uint64_t operationID)
{
    ready_.insert(operationID);
    settlements_[operationID] = begunSettlement();
}

void PlaybackTraceStoppedEngineEvidence::captureRejected(std::uint64_t operationID)
{
    // The engine will be asked again: what it showed for the rejected
    // capture proves nothing about the next one.
    if (!ready_.contains(operationID))
        return;
    settlements_[operationID] = begunSettlement();
    evidence_.erase(operationID);
}

void PlaybackTraceStoppedEngineEvidence::observed(const PlaybackTraceRecord& record, std::uint64_t operationID)
{
    // Observations before the command is ready have no settlement to feed and are ignored.
    const auto settlement = settlements_.find(operationID);
    if (settlement == settlements_.end())
        return;
    settlement->second.observe(Reading::isTrue(record, "paused"), record.position);
    // The observation may have moved or undone the settled position. Evidence that is no longer
    // near it is withdrawn, and a new confirmation is needed before the completion.
    const auto evidence = evidence_.find(operationID);
    if (evidence != evidence_.end() && !isNear(settlement->second.stablePosition(), evidence->second.position))
        evidence_.erase(evidence);
}

void PlaybackTraceStoppedEngineEvidence::confirmed(const PlaybackTraceRecord& record, std::uint64_t operationID)
{
    if (!ready_.contains(operationID) || !Reading::isTrue(record, "paused") || !record.position
        || !record.publicationSerial)
        return;
    // The evidence keeps the position of the confirming record rather than the settled one,
    // because completion is compared with it exactly.
    if (isNear(stablePosition(operationID), *record.position))
        evidence_[operationID] = Evidence { *record.position, *record.publicationSerial };
}

void PlaybackTraceStoppedEngineEvidence::completed(
    const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report)
{
    if (!Reading::isTrue(record, "requiresStoppedEngine"))
        return;
    const auto evidence = evidence_.find(operationID);
    // No tolerance applies here: position and serial must both equal the evidence, and a
    // completion lacking either one does not match.
    const bool matches = evidence != evidence_.end() && record.position == evidence->second.position
        && record.publicationSerial == evidence->second.serial;
    if (!matches)
        report.issues.push_back({ "frame-step-without-stopped-engine", record.sequence,
            "Frame step completed without matching current-command stopped-engine evidence." });
}

} // namespace orvan
