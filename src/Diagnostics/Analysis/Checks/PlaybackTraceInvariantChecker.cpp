/*
 * Puts the records in sequence order once and hands that order to three self-contained checks,
 * then walks it a single time with a set of stateful observers that share one report. Some
 * observers are built on others, so both their construction and their turn within a record matter.
 * Findings that need the whole trace are added by the finish calls after the walk.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantChecker.hpp"

#include "Diagnostics/Analysis/Checks/PlaybackTraceCaptureChecks.hpp"
#include "Diagnostics/Analysis/Checks/PlaybackTraceDecoderRecoveryChecks.hpp"
#include "Diagnostics/Analysis/Checks/PlaybackTraceMovementChecks.hpp"
#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTraceAnchorSettlementGuard.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTraceDiscreteStepLedger.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTracePauseLeakageWindow.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTracePublicationLedger.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTraceRequestedPositionLedger.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTraceStoppedEngineEvidence.hpp"

namespace orvan::PlaybackTraceInvariantChecker {
namespace {

// Takes the second list by value and moves its elements over, so the message strings need not be
// copied; existing issues stay in front.
void append(std::vector<PlaybackTraceInvariantIssue>& issues, std::vector<PlaybackTraceInvariantIssue> more)
{
    issues.insert(issues.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A pause correction is measured as the semantic layer recorded it.
void measurePauseCorrection(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    if (record.name == "playhead.pauseCorrection")
        report.metrics.push_back({ "pause-playhead-correction", record.operationID, record.payload });
}

} // namespace

PlaybackTraceInvariantReport check(std::span<const PlaybackTraceRecord> records)
{
    // One ordering serves every family: sorting again would give the same order.
    const auto ordered = PlaybackTraceRecordOrder::bySequence(records);
    PlaybackTraceInvariantReport report;
    append(report.issues, PlaybackTraceMovementChecks::checkOrdered(ordered));
    append(report.issues, PlaybackTraceCaptureChecks::checkOrdered(ordered));
    append(report.issues, PlaybackTraceDecoderRecoveryChecks::checkOrdered(ordered));

    // The evidence and the pause window are declared before the ledgers that take them as
    // constructor arguments. In the walk, evidence also sees a record before the steps ledger
    // does, while the publications ledger sees it before the pause window.
    PlaybackTraceStoppedEngineEvidence evidence;
    PlaybackTraceAnchorSettlementGuard anchor;
    PlaybackTracePauseLeakageWindow pauseWindow;
    PlaybackTracePublicationLedger publications(pauseWindow);
    PlaybackTraceDiscreteStepLedger steps(evidence);
    PlaybackTraceRequestedPositionLedger requestedPositions;
    // The order of the families is the order in which one record's issues
    // and metrics are reported.
    for (const PlaybackTraceRecord* record : ordered) {
        evidence.visit(*record, report);
        anchor.visit(*record, report);
        publications.visit(*record, report);
        pauseWindow.visit(*record, report);
        steps.visit(*record, report);
        requestedPositions.visit(*record);
        measurePauseCorrection(*record, report);
    }
    pauseWindow.finish(report);
    // The draws come from the publications ledger, so this has to wait until the walk has shown it
    // the last record.
    steps.finish(publications.draws(), report);
    // This ledger gets no report during the walk; what it finds can enter the report only here,
    // which puts it behind the issues of the walk.
    requestedPositions.finish(report);
    return report;
}

} // namespace orvan::PlaybackTraceInvariantChecker
