/*
 * Drives the precision entry points of a playback trace and checks the records that come out:
 * which ones appear, in what order, and how positions, serials and modes are filled in. The
 * session tests share one path: feed records or precision calls into the trace, call finish(),
 * then pick the results out by name. The session remembers its mode, last positions and
 * expected-playing value between calls, so the order of calls within a test matters. The last two
 * tests need no open session for their main checks: one maps a playback situation to a source, the
 * other calls the entry points while the trace is closed.
 */
#include "SemanticTraceTestSupport.hpp"

#include <cmath>
#include <limits>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;

using PlaybackTracePrecision = SemanticTraceTest;

// An empty held serial means that no publication is being held, and an empty position is one the
// caller does not know. Held and latest are separate so a test can set the gap between them, as in
// 40 and 43.
PlaybackTraceOwnershipContext context(std::optional<double> engine, std::optional<double> stable,
    std::optional<std::uint64_t> held, std::uint64_t latest, std::string mode = "discrete")
{
    return { .enginePosition = engine,
        .stablePosition = stable,
        .presentation = { .heldPublicationSerial = held, .latestPublicationSerial = latest },
        .frameNavigationMode = std::move(mode) };
}

TEST_F(PlaybackTracePrecision, ModeTransitionsAreRecordedOnlyWhenTheModeChanges)
{
    using Source = PlaybackTracePrecisionSource;
    const auto step = context(4.0, 3.96, std::nullopt, 10);
    // The completed step opens a window that the first mode entry ends, so
    // frame.postCompletionWindowEnded comes ahead of precision.entered in the expected list.
    record(PlaybackTraceCategory::frameNavigation, "frame.discreteCompleted", { .operationID = 2, .publicationSerial = 10 });
    trace->precisionEntered("discrete", Source::ordinaryPause, step);
    // An entry while another mode is active writes nothing and leaves the mode alone. It is still
    // "discrete", so the change to "discrete" on the next line is no change, and the exit reports
    // "discrete" as previousMode.
    trace->precisionEntered("tracking", Source::tracking, step);
    trace->precisionModeChanged("discrete", step);
    trace->precisionExited(step, "completed");
    // The first exit has already left the mode, so this one writes no record.
    trace->precisionExited(step, "completed");
    // With no mode active, the entry counts again. The mode becomes "tracking", which makes the
    // following change to "discrete" a real one and gives the sixth record.
    trace->precisionEntered("tracking", Source::tracking, context(5.0, std::nullopt, std::nullopt, 11, "tracking"));
    trace->precisionModeChanged("discrete", step);
    const auto records = finish();

    EXPECT_THAT(namesBeforeSummary(records),
        ElementsAre("frame.discreteCompleted", "frame.postCompletionWindowEnded", "precision.entered",
            "precision.exited", "precision.entered", "precision.modeChanged"));
    EXPECT_EQ(payloadValue(named(records, "frame.postCompletionWindowEnded").front(), "reason"),
        PlaybackTraceValue("modeTransition"));

    const auto entered = named(records, "precision.entered").front();
    EXPECT_EQ(entered.category, PlaybackTraceCategory::frameNavigation);
    EXPECT_EQ(entered.position, 4.0);
    EXPECT_EQ(entered.stablePosition, 3.96);
    // No serial is held in this context, and the record carries the latest one.
    EXPECT_EQ(entered.publicationSerial, 10u);
    // Only a few keys are compared below, so the size catches a key that is added or dropped.
    EXPECT_EQ(entered.payload.size(), 13u);
    EXPECT_EQ(payloadValue(entered, "sourceMode"), PlaybackTraceValue("ordinaryPause"));
    // 4.0 - 3.96 is not exact in binary, hence the tolerance. A missing number becomes 0, which is
    // too far from 0.04 to pass.
    EXPECT_NEAR(payloadValue(entered, "engineAnchorDifference").asDouble().value_or(0), 0.04, 1e-9);

    const auto exited = named(records, "precision.exited").front();
    EXPECT_EQ(payloadValue(exited, "previousMode"), PlaybackTraceValue("discrete"));
    EXPECT_EQ(payloadValue(exited, "reason"), PlaybackTraceValue("completed"));

    // Frame steps hand off through their anchors; only the tracking entry
    // is an entry handoff.
    const auto handoffs = named(records, "session.summary.entryHandoff");
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(payloadValue(handoffs.front(), "sourceMode"), PlaybackTraceValue("tracking"));
}

TEST_F(PlaybackTracePrecision, AnchorReportsHowManyPublishedFramesAHoldKeepsHidden)
{
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    constexpr auto signedTop = std::numeric_limits<std::int64_t>::max();
    struct Case {
        PlaybackTraceOwnershipContext context;
        // Serial the anchor is set against. It is expected in the record's publicationSerial and,
        // limited to the signed range, in the payload as baselineSerial.
        std::uint64_t baseline;
        PlaybackTraceValue hidden;
        PlaybackTraceValue engineAnchorDifference;
        PlaybackTraceValue priorDifference;
    };
    // Null means the value cannot be worked out, which must stay distinct from a measured 0.
    const auto null = PlaybackTraceValue::null();
    // The hidden count is latest minus held: 43 - 40 = 3. It is null when nothing is held, and
    // also when held is ahead of latest (45 against 43), where an unsigned subtraction would wrap
    // to a huge number. The prior difference is engine minus stable, 2.0 - 1.5 = 0.5, and needs
    // both positions. The anchor difference needs only the engine position and is 0 whenever that
    // is known.
    const Case cases[] = {
        { context(2.0, 1.5, 40, 43), 43, PlaybackTraceValue(3), PlaybackTraceValue(0), PlaybackTraceValue(0.5) },
        { context(std::nullopt, 1.5, std::nullopt, 43), 43, null, null, null },
        { context(2.0, std::nullopt, 45, 43), 43, null, PlaybackTraceValue(0), null },
        { context(2.0, 2.0, top, top), top, PlaybackTraceValue(0), PlaybackTraceValue(0), PlaybackTraceValue(0) },
    };
    for (const auto& testCase : cases) {
        trace->precisionAnchorEstablished(KeyboardNavigationDirection::backward, PlaybackTracePrecisionSource::heldReverse,
            testCase.context, testCase.baseline);
    }
    const auto records = finish();
    const auto anchors = named(records, "precision.anchorEstablished");
    // Stops the test on a wrong count, because the loop and the later checks on anchors[3] index
    // by position.
    ASSERT_EQ(anchors.size(), std::size(cases));
    for (std::size_t index = 0; index < anchors.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& anchor = anchors[index];
        const auto& testCase = cases[index];
        EXPECT_EQ(payloadValue(anchor, "hiddenPublishedSerialCount"), testCase.hidden);
        EXPECT_EQ(payloadValue(anchor, "engineAnchorDifference"), testCase.engineAnchorDifference);
        EXPECT_EQ(payloadValue(anchor, "enginePriorStableDifference"), testCase.priorDifference);
        EXPECT_EQ(payloadValue(anchor, "direction"), PlaybackTraceValue("backward"));
        EXPECT_EQ(payloadValue(anchor, "sourceMode"), PlaybackTraceValue("heldReverse"));
        EXPECT_EQ(payloadValue(anchor, "frameNavigationMode"), PlaybackTraceValue("discrete"));
        EXPECT_EQ(anchor.publicationSerial, testCase.baseline);
        EXPECT_EQ(anchor.payload.size(), 18u);
    }
    // Serials past the signed range are written at its top in payloads; the
    // record's own serial field keeps the full value.
    EXPECT_EQ(payloadValue(anchors[3], "baselineSerial"), PlaybackTraceValue(signedTop));
    EXPECT_EQ(payloadValue(anchors[3], "heldSerial"), PlaybackTraceValue(signedTop));
    // Each anchor counts as one handoff, so four calls give 4.
    EXPECT_EQ(payloadValue(summaryOf(records), "entryHandoffCount"), PlaybackTraceValue(4));
}

TEST_F(PlaybackTracePrecision, PositionsTheSessionKnowsFillTheGapsOfAContext)
{
    // These two records give the session a sampled position and a stable position to remember, for
    // use when a context brings neither.
    record(PlaybackTraceCategory::stateSample, "state.sample", { .position = 7.25 });
    record(PlaybackTraceCategory::playhead, "anchor.stableEstablished", { .stablePosition = 7.2 });
    trace->precisionEntered("discrete", PlaybackTracePrecisionSource::ordinaryPause,
        context(std::nullopt, std::nullopt, std::nullopt, 3));
    // A sample that cannot be written must not make every later record
    // unwritable too.
    record(PlaybackTraceCategory::stateSample, "state.sample", { .position = std::nan("") });
    // The exit must still report 7.25, so the NaN sample may not replace the remembered position.
    trace->precisionExited(context(std::nullopt, std::nullopt, std::nullopt, 3), "cancelled");
    const auto records = finish();

    for (const auto* name : { "precision.entered", "precision.exited" }) {
        const auto found = named(records, name);
        ASSERT_EQ(found.size(), 1u) << name;
        // The record's own position stays empty because the context gave none. The remembered
        // sample goes into the payload as sampledTimePos instead.
        EXPECT_EQ(found.front().position, std::nullopt);
        EXPECT_EQ(payloadValue(found.front(), "sampledTimePos"), PlaybackTraceValue(7.25)) << name;
        EXPECT_EQ(payloadValue(found.front(), "stablePosition"), PlaybackTraceValue(7.2)) << name;
    }
}

TEST_F(PlaybackTracePrecision, ExpectedPlayingFollowsTheMostDirectReport)
{
    struct Case {
        const char* name;
        PlaybackTraceEvent event;
        PlaybackTraceValue expected;
    };
    PlaybackTraceStateSnapshot notExpected;
    notExpected.expectedPlaying = false;
    // The state snapshot beats the payload: false against true gives false. Within a payload,
    // "expectedPlaying" beats "new" even when it holds text, so the third case stays true although
    // "new" is false. The last case takes its value from the payload, not from the event being a
    // play request.
    const Case cases[] = {
        { "state.sample", { .state = notExpected, .payload = { { "expectedPlaying", true } } }, false },
        { "intent.expectedPlaybackChanged", { .payload = { { "new", true } } }, true },
        { "intent.expectedPlaybackChanged", { .payload = { { "expectedPlaying", "yes" }, { "new", false } } }, true },
        { "intent.playRequested", { .payload = { { "expectedPlaying", false } } }, false },
    };
    for (const auto& testCase : cases) {
        record(PlaybackTraceCategory::intent, testCase.name, testCase.event);
        // The capture reads the value remembered from the record just made. That value carries
        // over to the next case, so the order of the rows matters.
        trace->capturePrecisionRequest(KeyboardNavigationDirection::forward, PlaybackTracePrecisionSource::playing, 1.5);
    }
    const auto captured = named(finish(), "precision.requestCaptured");
    ASSERT_EQ(captured.size(), std::size(cases));
    for (std::size_t index = 0; index < captured.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(captured[index].position, 1.5);
        // The whole payload is compared, so an extra key fails as well.
        EXPECT_EQ(captured[index].payload,
            (PlaybackTracePayload { { "direction", "forward" }, { "sourceMode", "playing" },
                { "expectedPlaying", cases[index].expected } }));
    }
}

TEST(PlaybackTracePrecisionSource, CaptureTakesTheMostSpecificSituation)
{
    using Source = PlaybackTracePrecisionSource;
    using State = UserFacingPlaybackState;
    struct Case {
        State state;
        bool scrubbing;
        bool timeNavigationHeld;
        std::optional<KeyboardNavigationDirection> heldFrame;
        Source expected;
    };
    // A held frame key wins over held time navigation, which wins over scrubbing, and the playback
    // state decides only when none of these applies. The first row sets all three and gets
    // heldForward; the third drops the frame key and gets keyboardNavigation; the fourth has only
    // scrubbing left.
    const Case cases[] = {
        { State::playing, true, true, KeyboardNavigationDirection::forward, Source::heldForward },
        { State::paused, false, false, KeyboardNavigationDirection::backward, Source::heldReverse },
        { State::tracking, true, true, std::nullopt, Source::keyboardNavigation },
        { State::playing, true, false, std::nullopt, Source::scrubbing },
        { State::paused, false, false, std::nullopt, Source::ordinaryPause },
        { State::playing, false, false, std::nullopt, Source::playing },
        { State::tracking, false, false, std::nullopt, Source::tracking },
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PlaybackTracePrecisionSources::capture(testCase.state, testCase.scrubbing,
                      testCase.timeNavigationHeld, testCase.heldFrame),
            testCase.expected);
    }
    // The lookup by name is case-sensitive and gives an empty result for a name it does not know.
    EXPECT_EQ(playbackTracePrecisionSource("discreteSequence"), Source::discreteSequence);
    EXPECT_EQ(playbackTracePrecisionSource("DiscreteSequence"), std::nullopt);
}

using PlaybackTracePrecisionWithoutSession = TraceTest;

TEST_F(PlaybackTracePrecisionWithoutSession, EntryPointsRecordAndChangeNothing)
{
    const auto step = context(1.0, 1.0, std::nullopt, 5);
    trace->capturePrecisionRequest(KeyboardNavigationDirection::forward, PlaybackTracePrecisionSource::playing, 1.0);
    trace->precisionAnchorEstablished(KeyboardNavigationDirection::forward, PlaybackTracePrecisionSource::playing, step, 5);
    trace->precisionEntered("discrete", PlaybackTracePrecisionSource::playing, step);
    trace->playbackResumeRequested("ordinaryPause", 1.0, 1.0, false, std::nullopt, step);
    // The first ID is still free, so none of the calls above used one up.
    EXPECT_EQ(trace->makeOperationID(), 1u);

    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    trace->precisionExited(step, "completed"); // a fresh session is in mode "none"
    trace->stop(false);
    // No precision.exited appears, so the entry made before start() left no mode behind for this
    // session to leave.
    EXPECT_THAT(names(fileRecords(path)), ElementsAre("session.started", "session.summary", "session.stopped"));
}

} // namespace
} // namespace orvan::test
