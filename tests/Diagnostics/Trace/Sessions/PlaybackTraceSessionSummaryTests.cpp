/*
 * Checks the records that close a trace session. Each test drives the recorder from the fixture,
 * calls finish() to stop the session, and then compares the returned records by name, order and
 * payload. The first test leaves the session idle, so the summary stands alone with its zeros. The
 * second leaves a post-completion window and a resume request open, so that stopping has to settle
 * both before the summary is written.
 */
#include "SemanticTraceTestSupport.hpp"

namespace orvan::test {
namespace {

using ::testing::ElementsAre;

using PlaybackTraceSessionSummary = SemanticTraceTest;

TEST_F(PlaybackTraceSessionSummary, QuietSessionEndsWithZeroCounts)
{
    const auto records = finish();
    EXPECT_THAT(names(records), ElementsAre("session.started", "session.summary", "session.stopped"));
    EXPECT_EQ(records[1].category, PlaybackTraceCategory::summary);
    // Zeros are written out, not left out. The whole payload is compared, so an added or missing
    // key fails here too.
    EXPECT_EQ(records[1].payload,
        (PlaybackTracePayload { { "samePositionFirstCandidates", 0 }, { "wrongDirectionFirstCandidates", 0 },
            { "postCompletionPublications", 0 }, { "postCompletionDraws", 0 }, { "entryHandoffCount", 0 },
            { "exitHandoffCount", 0 } }));
}

TEST_F(PlaybackTraceSessionSummary, ClosingSessionEndsTheWindowAndHandsOffEntriesAndExitsInOrder)
{
    const PlaybackTraceOwnershipContext context { .presentation = { .latestPublicationSerial = 3 },
        .frameNavigationMode = "discrete" };
    // Each pass changes a copy, so the shared context still has no engine position when the resume
    // requests use it below.
    for (double anchor : { 1.0, 2.0, 3.0 }) {
        auto at = context;
        at.enginePosition = anchor;
        trace->precisionAnchorEstablished(KeyboardNavigationDirection::forward, PlaybackTracePrecisionSource::heldForward,
            at, 3);
    }
    // The running sample at 3.04 comes after the first resume request and before the second. It
    // therefore answers the first, while the second is still waiting when the session stops.
    PlaybackTraceStateSnapshot running;
    running.paused = false;
    trace->playbackResumeRequested("discreteInFlight", 3.0, 3.0, false, std::nullopt, context);
    record(PlaybackTraceCategory::stateSample, "state.sample", { .position = 3.04, .state = running });
    trace->playbackResumeRequested("ordinaryPause", 4.0, std::nullopt, true, 4.0, context);
    // The completion carries publication serial 5, so the texture published with serial 6 is the
    // one publication counted after it. Nothing else ends the window before finish().
    record(PlaybackTraceCategory::frameNavigation, "frame.discreteCompleted", { .operationID = 11, .publicationSerial = 5 });
    record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = 6 });
    const auto records = finish();

    const auto all = names(records);
    // This has to be fatal: with fewer than eight records, all.end() - 8 would point before the
    // beginning.
    ASSERT_GE(all.size(), 8u);
    const auto tail = std::vector<std::string>(all.end() - 8, all.end());
    EXPECT_THAT(tail,
        ElementsAre("frame.postCompletionWindowEnded", "session.summary", "session.summary.entryHandoff",
            "session.summary.entryHandoff", "session.summary.entryHandoff", "session.summary.exitHandoff",
            "session.summary.exitHandoff", "session.stopped"));
    const auto ended = named(records, "frame.postCompletionWindowEnded").at(0);
    EXPECT_EQ(payloadValue(ended, "reason"), PlaybackTraceValue("sessionStopped"));
    EXPECT_EQ(payloadValue(ended, "publicationCount"), PlaybackTraceValue(1));

    const auto summary = summaryOf(records);
    EXPECT_EQ(payloadValue(summary, "entryHandoffCount"), PlaybackTraceValue(3));
    EXPECT_EQ(payloadValue(summary, "exitHandoffCount"), PlaybackTraceValue(2));
    EXPECT_EQ(payloadValue(summary, "postCompletionPublications"), PlaybackTraceValue(1));

    const auto entries = named(records, "session.summary.entryHandoff");
    const auto anchors = named(records, "precision.anchorEstablished");
    // Hand-offs repeat the payloads of the anchor records in the order they were established, so
    // equal indexes belong together.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index].payload, anchors[index].payload);
        EXPECT_EQ(entries[index].category, PlaybackTraceCategory::summary);
    }
    // The anchor went in as the double 3.0; a trace file gives whole doubles back as integers.
    EXPECT_EQ(payloadValue(entries[2], "anchorPosition"), PlaybackTraceValue(3));

    const auto exits = named(records, "session.summary.exitHandoff");
    EXPECT_FALSE(exits[0].payload.contains("resolution"));
    EXPECT_EQ(payloadValue(exits[1], "resolution"), PlaybackTraceValue("sessionStoppedBeforeResumeSample"));
    EXPECT_EQ(payloadValue(exits[1], "sourceMode"), PlaybackTraceValue("ordinaryPause"));
    // Values that no sample supplied stay in the payload as nulls, so the key count of 18 holds
    // for an unanswered request as well. The engine position is null because neither the request
    // nor its context gave one.
    EXPECT_EQ(payloadValue(exits[1], "resumePosition"), PlaybackTraceValue::null());
    EXPECT_EQ(payloadValue(exits[1], "resumePositionDifference"), PlaybackTraceValue::null());
    EXPECT_EQ(payloadValue(exits[1], "enginePositionBeforeResume"), PlaybackTraceValue::null());
    EXPECT_EQ(payloadValue(exits[1], "correctiveSeek"), PlaybackTraceValue(true));
    EXPECT_EQ(exits[1].payload.size(), 18u);
}

} // namespace
} // namespace orvan::test
