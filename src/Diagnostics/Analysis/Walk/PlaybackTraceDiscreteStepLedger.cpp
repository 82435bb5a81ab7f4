/*
 * Follows discrete frame steps through their records, from start to completion, failure or
 * cancellation, and reports steps that overlap or complete wrongly. Two pieces of state work
 * together: steps_ keeps what is known of each started operation, while active_ names the one in
 * progress. Ending a step clears active_ but leaves its entry in steps_, where a later completion
 * and finish still look it up. Call visit for the records in order, then finish once the draws are
 * known.
 */
#include "Diagnostics/Analysis/Walk/PlaybackTraceDiscreteStepLedger.hpp"

#include "Diagnostics/Analysis/PlaybackTraceAnalysisTolerance.hpp"
#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <algorithm>
#include <cmath>

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;
using PlaybackTraceNumberText::decimal;

namespace {

// Compares exactly, without the position tolerance: 12.0 to 12.0005 is "later".
std::string_view classification(double origin, double result)
{
    if (result < origin)
        return "earlier";
    if (origin < result)
        return "later";
    return "equal";
}

} // namespace

PlaybackTraceDiscreteStepLedger::PlaybackTraceDiscreteStepLedger(const PlaybackTraceStoppedEngineEvidence& evidence)
    : evidence_(evidence)
{
}

void PlaybackTraceDiscreteStepLedger::visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    const auto& name = record.name;
    // Handled before the operation check below, so a cancellation clears the active step even when
    // its record carries no operation ID.
    if (name == "precision.exited") {
        // A cancelled precise step never completes; the next one may start.
        if (Reading::textEquals(record, "previousMode", "discrete") && Reading::textEquals(record, "reason", "cancelled"))
            active_.reset();
        return;
    }
    if (!record.operationID)
        return;
    const std::uint64_t operation = *record.operationID;
    if (name == "frame.intermediateStepCaptured")
        intermediateCaptured(record, operation, report);
    else if (name == "frame.discreteFailed")
        endActive(operation);
    else if (name == "frame.discreteStarted")
        started(record, operation, report);
    else if (name == "frame.discreteCompleted" && record.publicationSerial)
        completed(record, operation, report);
}

void PlaybackTraceDiscreteStepLedger::endActive(std::uint64_t operationID)
{
    // A late end of an older operation must not clear a newer step: with 8 active, a failure of 7
    // changes nothing.
    if (active_ == operationID)
        active_.reset();
}

void PlaybackTraceDiscreteStepLedger::intermediateCaptured(
    const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report)
{
    // An accepted catch-up frees the slot for the next native step, so that start is not reported
    // as overlapping.
    if (isAcceptedCatchUp(record, operationID)) {
        active_.reset();
        return;
    }
    report.issues.push_back({ "frame-step-without-stopped-engine", record.sequence,
        "Catch-up advanced without a stopped native step." });
}

// Accepts a capture only for the active step, with a serial above the step's baseline and a
// position that matches the stable one in the evidence. With baseline 40 and stable position 12.0,
// serial 41 at 12.0005 passes, while serial 40 or position 12.002 does not. Missing data counts as
// a refusal, so it leads to an issue.
bool PlaybackTraceDiscreteStepLedger::isAcceptedCatchUp(const PlaybackTraceRecord& record, std::uint64_t operationID) const
{
    const auto step = steps_.find(operationID);
    if (active_ != operationID || step == steps_.end() || !record.position || !record.publicationSerial
        || *record.publicationSerial <= step->second.baseline)
        return false;
    const auto stable = evidence_.stablePosition(operationID);
    return stable && std::fabs(*stable - *record.position) <= PlaybackTraceAnalysisTolerance::position;
}

void PlaybackTraceDiscreteStepLedger::started(
    const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report)
{
    // A start without a baseline is not entered, so it neither becomes active nor gives a later
    // completion something to match.
    const auto baseline = Reading::serial(record, "baselineSerial");
    if (!baseline)
        return;
    if (active_)
        report.issues.push_back({ "native-step-serialization", record.sequence,
            "Step " + decimal(operationID) + " started while " + decimal(*active_) + " was active." });
    // A repeated start of the same operation replaces its entry, dropping any completion stored
    // before.
    steps_[operationID] = Step {
        .direction = Reading::text(record, "direction").value_or("unknown"),
        .origin = record.position,
        .baseline = *baseline,
    };
    // The new step takes over even after an overlap was reported, so the following start is judged
    // against this one.
    active_ = operationID;
}

void PlaybackTraceDiscreteStepLedger::completed(
    const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report)
{
    const auto found = steps_.find(operationID);
    if (found == steps_.end()) {
        report.issues.push_back({ "discrete-step-lifecycle", record.sequence, "Completion has no matching start." });
        return;
    }
    Step& step = found->second;
    const std::uint64_t serial = *record.publicationSerial;
    if (step.completionSerial)
        report.issues.push_back({ "discrete-step-lifecycle", record.sequence,
            "Step " + decimal(operationID) + " completed more than once." });
    // Equality is an issue too: with baseline 40, a completion must carry at least 41.
    if (step.baseline >= serial)
        report.issues.push_back({ "completion-serial", record.sequence,
            "Completion serial " + decimal(serial) + " is not newer than " + decimal(step.baseline) + "." });
    // Stored even when an issue was just reported; after a repeated completion, finish works with
    // the latest one.
    step.completionSerial = serial;
    step.completionSequence = record.sequence;
    step.completionTime = record.monotonicTime;
    endActive(operationID);
    // The completion is already recorded at this point; without both positions just the position
    // metric is left out.
    if (!step.origin || !record.position)
        return;
    report.metrics.push_back({ step.direction + "-step-position", operationID,
        {
            { "origin", *step.origin },
            { "result", *record.position },
            { "classification", classification(*step.origin, *record.position) },
        } });
}

void PlaybackTraceDiscreteStepLedger::finish(
    const std::vector<PlaybackTracePublicationLedger::Draw>& draws, PlaybackTraceInvariantReport& report) const
{
    for (const auto& [operationID, step] : steps_) {
        // Steps that never completed yield no draw metric.
        if (!step.completionSerial || !step.completionSequence)
            continue;
        // The completion frame counts as shown only when drawn after the
        // completion was recorded; an earlier draw of it was a preview.
        const auto draw = std::find_if(draws.begin(), draws.end(), [&](const auto& candidate) {
            return candidate.serial == *step.completionSerial && candidate.sequence > *step.completionSequence;
        });
        // With the completion at sequence 50, a draw of its serial at 48 is passed over and one at
        // 53 is taken. If none follows, the metric is still written, with null for the draw
        // fields.
        const bool drawn = draw != draws.end();
        report.metrics.push_back({ "completion-publication-draw", operationID,
            {
                { "serial", *step.completionSerial },
                { "drawSequence", drawn ? PlaybackTraceValue(draw->sequence) : PlaybackTraceValue::null() },
                { "drawTime", drawn ? PlaybackTraceValue(draw->time) : PlaybackTraceValue::null() },
                { "completionTime", traceValueOrNull(step.completionTime) },
            } });
    }
}

} // namespace orvan
