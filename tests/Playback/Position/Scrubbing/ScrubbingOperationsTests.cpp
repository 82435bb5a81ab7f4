// The input side's scrubs and jumps against a recording playback: the order
// of the source's and the playback's calls, the clamping of positions and the
// timeline's trace events.
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"

#include "FakePlaybackControlling.hpp"
#include "FakePlaybackOperationSource.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using namespace orvan::ScrubbingOperations;
using Direction = OrderedFramePresentation::Direction;

// The recording playback starts with loaded media of 90 s, standing at 12 s. The clamping and
// trace expectations below rest on these two numbers.
class ScrubbingOperationsTest : public ::testing::Test {
protected:
    ScrubbingOperationsTest()
    {
        playback->values.state.url = "/media/clip.mp4";
        playback->values.state.duration = 90;
        playback->values.state.position = 12;
    }

    // Hands back whether the scrub was accepted, so tests can assert on it before they go on.
    bool start() { return startScrubbing(source, ScrubbingPresentation::directControl); }

    // Declared before the source, because members are initialised in order of declaration and the
    // source is built from this pointer.
    std::shared_ptr<FakePlaybackControlling> playback = std::make_shared<FakePlaybackControlling>();
    FakePlaybackOperationSource source { playback };
};

// Each of the three conditions is broken alone, and then all are met. The trace event comes before
// the checks can refuse, so a refused attempt still leaves its record but touches nothing on the
// playback.
TEST_F(ScrubbingOperationsTest, AScrubBeginsOnlyWithMediaNoExportAndNoScrubRunningAndItsBeginningIsAlwaysTraced)
{
    struct Case {
        const char* name;
        bool media;
        bool exporting;
        bool scrubbing;
    };
    for (const Case& c : { Case { "no media", false, false, false }, Case { "exporting", true, true, false },
             Case { "already scrubbing", true, false, true } }) {
        SCOPED_TRACE(c.name);
        playback->clearCalls();
        // The file is taken away for this row only; the end of the loop body puts it back so the
        // next rows fail for their own reason.
        if (!c.media) {
            playback->values.state.url.reset();
        }
        source.exportingFrame = c.exporting;
        playback->values.isScrubbing = c.scrubbing;
        TraceCapture trace;
        EXPECT_FALSE(start());
        EXPECT_EQ(names(trace.stop()), std::vector<std::string> { "timeline.scrubBegan" });
        EXPECT_TRUE(playback->calls().empty());
        // A refusal must leave the flag as it was. In the last row that means a running scrub
        // stays running.
        EXPECT_EQ(playback->values.isScrubbing, c.scrubbing);
        playback->values.state.url = "/media/clip.mp4";
    }

    // The last row leaves the scrubbing flag set, which would make the accepted start below fail.
    source.exportingFrame = false;
    playback->values.isScrubbing = false;
    playback->clearCalls();
    TraceCapture trace;
    ASSERT_TRUE(start());
    const auto records = trace.stop();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].position, 12);
    EXPECT_TRUE(records[0].state);
    // The log is compared whole, so the order is fixed too: the operation is prepared first, the
    // flag is set before the position session begins, and the engine is paused last.
    EXPECT_EQ(playback->calls(),
        (CallLog { "prepareForPlaybackOperation()", "beginScrubbingPresentation(directControl)",
            "setScrubbing(true)", "beginScrubPositionSession()", "pauseEngineForScrubbing()" }));
}

// The limits are 0 and the duration: -5 arrives as 0 and 120 as 90. The trace is written with the
// raw numbers, so it shows what the input asked for.
TEST_F(ScrubbingOperationsTest, TargetsReachThePlaybackClampedWhileTheTraceKeepsThemAsGiven)
{
    ASSERT_TRUE(start());
    // Drops the calls made by starting the scrub, leaving only those of the two updates.
    playback->clearCalls();
    TraceCapture trace;
    updateScrubbing(source, -5, false, Direction::backward, ApproximateSeekPolicy::orderedPreview());
    updateScrubbing(source, 120, true, std::nullopt, ApproximateSeekPolicy::exactWithIntermediaryFrames());
    EXPECT_EQ(playback->calls(),
        (CallLog { "prepareForPlaybackOperation()",
            "replaceScrubPositionTarget(0, evenIfDisplayed: false, presentationDirection: backward)",
            "prepareForPlaybackOperation()",
            "replaceScrubPositionTarget(90, evenIfDisplayed: true, presentationDirection: nil)" }));
    // The call log's text does not include the policy, so the policies are compared through their
    // own list.
    EXPECT_EQ(playback->scrubSeekPolicies,
        (std::vector { ApproximateSeekPolicy::orderedPreview(), ApproximateSeekPolicy::exactWithIntermediaryFrames() }));
    const auto records = trace.stop();
    ASSERT_EQ(names(records), (std::vector<std::string> { "timeline.scrubChanged", "timeline.scrubChanged" }));
    EXPECT_EQ(records[0].requestedPosition, -5);
    // The playback's own position, still 12, is recorded beside the requested one and is not
    // overwritten by it.
    EXPECT_EQ(records[0].position, 12);
    EXPECT_EQ(records[0].payload.at("direction").asString(), "backward");
    EXPECT_FALSE(records[0].state);
    EXPECT_EQ(records[1].requestedPosition, 120);
    // Without a direction the payload stays empty instead of holding a placeholder.
    EXPECT_TRUE(records[1].payload.empty());

    // A NaN is no position.
    playback->clearCalls();
    // Comparisons with NaN are false, so std::clamp alone would pass it on. The expectation is
    // that it becomes 0 before it reaches the playback.
    updateScrubbing(source, std::nan(""), false, std::nullopt, ApproximateSeekPolicy::exactWithIntermediaryFrames());
    EXPECT_EQ(playback->calls().back(), "replaceScrubPositionTarget(0, evenIfDisplayed: false, presentationDirection: nil)");
}

// Both ways of ending make the same three steps and differ only in the middle one. The flag is
// cleared before the finish, and the presentation ends last.
TEST_F(ScrubbingOperationsTest, EndingClearsTheFlagFirstAndFinishesThroughTheCommittedOrTheContinuousPath)
{
    for (const bool keepsAcceptedTarget : { true, false }) {
        SCOPED_TRACE(keepsAcceptedTarget);
        // The second pass can start only because the first one's end cleared the scrubbing flag.
        ASSERT_TRUE(start());
        playback->clearCalls();
        playback->values.userFacingPlaybackState = UserFacingPlaybackState::playing;
        TraceCapture trace;
        // The end lies past the media, so 95 reaches both finishing calls as 90 while the trace
        // keeps 95.
        endScrubbing(source, 95, ScrubbingPresentation::directControl, CommittedScrubPurpose::gesture(),
            keepsAcceptedTarget);
        const std::string finish = keepsAcceptedTarget ? "finishCommittedScrubPosition(at: 90, purpose: gesture)"
                                                       : "finishContinuousScrubPosition(at: 90, purpose: gesture)";
        EXPECT_EQ(playback->calls(),
            (CallLog { "setScrubbing(false)", finish, "finishScrubbingPresentation(at: 90, directControl)" }));
        const auto records = trace.stop();
        ASSERT_EQ(names(records), std::vector<std::string> { "timeline.scrubEnded" });
        EXPECT_EQ(records[0].requestedPosition, 95);
        EXPECT_EQ(records[0].payload.at("userFacingState").asString(), "playing");
    }
}

// Late input can arrive when no scrub runs. An update and an end are still traced, but the
// playback hears nothing of them.
TEST_F(ScrubbingOperationsTest, WithoutAScrubEndUpdateAndCancelLeaveOnlyTheirTraceEvents)
{
    TraceCapture trace;
    updateScrubbing(source, 4, false, std::nullopt, ApproximateSeekPolicy::exactWithIntermediaryFrames());
    endScrubbing(source, 4, ScrubbingPresentation::directControl, CommittedScrubPurpose::position(), false);
    // This call and the cancel leave no event at all, which is why only two names are expected for
    // the four calls.
    endCommittedScrubbing(source, 4, CommittedScrubPurpose::position(), ScrubbingPresentation::directControl);
    cancelScrubbing(source);
    EXPECT_TRUE(playback->calls().empty());
    EXPECT_EQ(names(trace.stop()), (std::vector<std::string> { "timeline.scrubChanged", "timeline.scrubEnded" }));

    ASSERT_TRUE(start());
    playback->clearCalls();
    cancelScrubbing(source);
    // A cancel clears the flag first, like an end, but then drops the transaction instead of
    // finishing at a position.
    EXPECT_EQ(playback->calls(), (CallLog { "setScrubbing(false)", "cancelScrubPositionTransaction()" }));
    EXPECT_TRUE(start()) << "a cancelled scrub lets the next one begin";
}

// A jump is a whole scrub in one call: begin, present, target, end. The target step is left out
// when the destination equals the navigation position, unless a track has to be acquired.
TEST_F(ScrubbingOperationsTest, AJumpToWhereThePlaybackAlreadyIsCommitsAtOnceUnlessATrackIsAcquired)
{
    // The jump is measured from this navigation position, not from the fixture's 12 s.
    playback->values.navigationPosition = 30;
    scrubToPosition(source, 30, std::nullopt);
    // From 30 to 30 there is no target call in the log, and the scrub still ends as a committed
    // one with its presentation closed.
    EXPECT_EQ(playback->calls(),
        (CallLog { "prepareForPlaybackOperation()", "beginScrubbingPresentation(positionFeedback)",
            "setScrubbing(true)", "beginScrubPositionSession()", "pauseEngineForScrubbing()",
            "presentOneShotScrubbingPosition(from: 30, to: 30)", "setScrubbing(false)",
            "finishCommittedScrubPosition(at: 30, purpose: position)",
            "finishScrubbingPresentation(at: 30, positionFeedback)" }));

    playback->clearCalls();
    // The same position again, now with track 2. The target has to be sent even though that
    // position is displayed, as the new track's picture is not there yet.
    scrubToPosition(source, 30, 2);
    // One entry in all: the jump before it sent no target and so added no policy.
    ASSERT_EQ(playback->scrubSeekPolicies, std::vector { ApproximateSeekPolicy::videoTrack(2) });
    EXPECT_NE(std::find(playback->calls().begin(), playback->calls().end(),
                  "replaceScrubPositionTarget(30, evenIfDisplayed: true, presentationDirection: nil)"),
        playback->calls().end());

    playback->clearCalls();
    scrubToPosition(source, 200, std::nullopt);
    EXPECT_EQ(playback->scrubSeekPolicies.back(), ApproximateSeekPolicy::exactWithoutIntermediaryFrames());
    // The first five calls are the same beginning as in the full log above, so only the last six
    // are compared. They show 200 clamped to 90 in the presentation, the target and the finish
    // alike.
    const CallLog tail(playback->calls().end() - 6, playback->calls().end());
    EXPECT_EQ(tail,
        (CallLog { "presentOneShotScrubbingPosition(from: 30, to: 90)", "prepareForPlaybackOperation()",
            "replaceScrubPositionTarget(90, evenIfDisplayed: false, presentationDirection: nil)", "setScrubbing(false)",
            "finishCommittedScrubPosition(at: 90, purpose: position)",
            "finishScrubbingPresentation(at: 90, positionFeedback)" }));
}

// With a duration of 0 there is no range to clamp into. The jump returns before its trace event,
// unlike a refused scrub, which does record its beginning.
TEST_F(ScrubbingOperationsTest, AJumpOnMediaWithoutADurationRecordsAndStartsNothing)
{
    playback->values.state.duration = 0;
    TraceCapture trace;
    scrubToPosition(source, 5, std::nullopt);
    EXPECT_TRUE(trace.stop().empty());
    EXPECT_TRUE(playback->calls().empty());
}

// Once a committed scrub has settled, the user-facing state alone picks what follows, and the
// settled position 36 is handed on unchanged.
TEST_F(ScrubbingOperationsTest, ASettledCommittedScrubPlaysOrTracksOnAsTheUserFacingStateSays)
{
    const CommittedScrubResult result { CommittedScrubPurpose::percentage(4), 36 };
    struct Case {
        UserFacingPlaybackState state;
        // Set apart from the state, so that rows can pair a state with a rate that does not fit
        // it.
        std::optional<double> trackingRate;
        CallLog calls;
    };
    // The first row keeps a rate of 4 although playback is paused, and nothing may start. The last
    // row is tracking without a rate, where there is no speed to resume with and again nothing is
    // called.
    for (const Case& c : {
             Case { UserFacingPlaybackState::paused, 4, {} },
             Case { UserFacingPlaybackState::playing, std::nullopt, { "resumePlayingFromPreparedPosition(at: 36)" } },
             Case { UserFacingPlaybackState::tracking, -2, { "resumeTrackingFromPreparedPosition(at: 36, rate: -2)" } },
             Case { UserFacingPlaybackState::tracking, std::nullopt, {} },
         }) {
        SCOPED_TRACE(describe(c.state));
        playback->clearCalls();
        playback->values.userFacingPlaybackState = c.state;
        source.trackingRate = c.trackingRate;
        committedScrubbingSettled(source, result);
        EXPECT_EQ(playback->calls(), c.calls);
    }
}

} // namespace
} // namespace orvan
