/*
 * Reduces a trace to counts of suspicious single-step events and to the payloads recorded when
 * precision mode's anchor was established and when playback resumed from a position. One pass in
 * sequence order dispatches on the record name, and other names are ignored. The order matters for
 * the two handoff lists, which keep it, but not for the counters.
 */
#include "Diagnostics/Analysis/Ownership/PlaybackTraceOwnershipSummarizer.hpp"

#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"

namespace orvan::PlaybackTraceOwnershipSummarizer {
namespace {

// Compares the recorded text with the classifier's own raw values, so both sides share one
// spelling. A missing or different classification leaves both counters alone.
void countFirstCandidate(const PlaybackTraceRecord& record, PlaybackTraceOwnershipSummary& summary)
{
    using Kind = PlaybackTraceDiscreteCandidateKind;
    if (PlaybackTracePayloadReading::textEquals(record, "classification", rawValue(Kind::samePosition)))
        ++summary.samePositionFirstCandidates;
    else if (PlaybackTracePayloadReading::textEquals(record, "classification", rawValue(Kind::wrongDirection)))
        ++summary.wrongDirectionFirstCandidates;
}

} // namespace

// An empty trace gives a default summary.
PlaybackTraceOwnershipSummary summarize(std::span<const PlaybackTraceRecord> records)
{
    PlaybackTraceOwnershipSummary summary;
    for (const PlaybackTraceRecord* record : PlaybackTraceRecordOrder::bySequence(records)) {
        const auto& name = record->name;
        if (name == "frame.discreteFirstCandidate")
            countFirstCandidate(*record, summary);
        else if (name == "frame.postCompletionPublication")
            ++summary.postCompletionPublications;
        else if (name == "frame.postCompletionDraw")
            ++summary.postCompletionDraws;
        else if (name == "precision.anchorEstablished")
            summary.entryHandoffs.push_back(record->payload);
        else if (name == "playback.resumeFromPosition")
            summary.exitHandoffs.push_back(record->payload);
    }
    return summary;
}

} // namespace orvan::PlaybackTraceOwnershipSummarizer
