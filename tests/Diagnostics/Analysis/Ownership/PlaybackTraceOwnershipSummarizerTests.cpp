/*
 * Checks how a trace is boiled down to ownership counts and handoff lists. One shuffled trace
 * holds each kind of record the summary uses, along with some it must pass over, and the whole
 * summary is compared at once.
 */
#include "Diagnostics/Analysis/Ownership/PlaybackTraceOwnershipSummarizer.hpp"

#include "TraceRecordBuilder.hpp"

#include <gtest/gtest.h>

namespace orvan::test {
namespace {

TEST(OwnershipSummarizer, EmptyTraceGivesZeroCountsAndNoHandoffs)
{
    EXPECT_EQ(PlaybackTraceOwnershipSummarizer::summarize({}), PlaybackTraceOwnershipSummary {});
}

TEST(OwnershipSummarizer, CountsInSequenceOrderWhateverTheInputOrder)
{
    // The sequences are set by hand and out of order, so list order and sequence order give
    // different results. Classifications that name another outcome, are not a text or are absent
    // add to neither count. The 5 in the session's own summary record is ignored too: the counts
    // come from the single records.
    const std::vector<PlaybackTraceRecord> records {
        Rec("playback.resumeFromPosition").seq(9).with("position", 3.0),
        Rec("frame.discreteFirstCandidate").seq(2).with("classification", "samePosition"),
        Rec("precision.anchorEstablished").seq(7).with("order", 2),
        Rec("frame.discreteFirstCandidate").seq(3).with("classification", "wrongDirection"),
        Rec("frame.discreteFirstCandidate").seq(4).with("classification", "expectedDirection"),
        Rec("frame.discreteFirstCandidate").seq(5).with("classification", "unavailable"),
        Rec("frame.discreteFirstCandidate").seq(6).with("classification", 1),
        Rec("frame.discreteFirstCandidate").seq(6),
        Rec("precision.anchorEstablished").seq(1).with("order", 1),
        Rec("frame.postCompletionPublication").seq(10),
        Rec("frame.postCompletionPublication").seq(11),
        Rec("frame.postCompletionDraw").seq(12),
        Rec("precision.anchorEstablished").seq(13),
        Rec("session.summary").seq(14).with("samePositionFirstCandidates", 5),
    };
    // Each handoff is the payload of its record. The entries follow sequences 1, 7 and 13,
    // although 7 is listed first, and the last is empty because its record had no payload.
    const PlaybackTraceOwnershipSummary expected {
        .samePositionFirstCandidates = 1,
        .wrongDirectionFirstCandidates = 1,
        .postCompletionPublications = 2,
        .postCompletionDraws = 1,
        .entryHandoffs = { { { "order", 1 } }, { { "order", 2 } }, {} },
        .exitHandoffs = { { { "position", 3.0 } } },
    };
    EXPECT_EQ(PlaybackTraceOwnershipSummarizer::summarize(records), expected);
}

} // namespace
} // namespace orvan::test
