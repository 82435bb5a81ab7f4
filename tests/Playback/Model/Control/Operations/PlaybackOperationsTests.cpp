/*
 * Runs the play, pause, toggle and speed commands against a recording fake and compares the exact
 * calls each makes, in order. An accepted command first prepares the playback and then acts by its
 * user-facing state; a refused one leaves the call log empty, without even the preparation. The
 * fixture's given() sets a state and empties the log, so it comes right before the command under
 * check. The trace tests at the end reuse that fixture and look at the input records the commands
 * write instead of the calls.
 */
#include "OpenClipTest.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvan::test {
namespace {

class PlaybackOperationsTest : public OpenClipTest {
protected:
    // Sets the state first and clears the log last, so the next expectation sees only what the
    // command does. Other values, such as isAtEnd, stay as an earlier step left them.
    void given(UserFacing state)
    {
        playback->values.userFacingPlaybackState = state;
        playback->clearCalls();
    }

    // Built from the base class's playback, which is constructed before this member.
    FakePlaybackOperationSource source { playback };
};

// One row of a table: the operation is run in the given state and must produce exactly the
// expected calls.
struct OperationCase {
    std::string name;
    std::function<void(PlaybackOperationSource&)> operation;
    UserFacing state;
    CallLog expected;
};

TEST_F(PlaybackOperationsTest, PlayPauseAndToggleActByTheUserFacingState)
{
    // The state shown to the user is selected before the engine's own pause flag is changed, and
    // the same order holds for pausing.
    const CallLog resumes { "prepareForPlaybackOperation()", "selectUserFacingPlaybackState(playing)",
        "setPausedInternally(false)" };
    const CallLog pauses { "prepareForPlaybackOperation()", "selectUserFacingPlaybackState(paused)",
        "setPausedInternally(true)" };
    // For a command whose goal is already met: the preparation still runs, but nothing is selected
    // and the pause flag is not touched.
    const CallLog onlyPrepares { "prepareForPlaybackOperation()" };
    // Tracking is left through endTrackingOperation instead of the plain calls. Play ends it with
    // resumePlayback true, while pause and toggle end it with false, so a toggle during tracking
    // pauses whatever the rate was.
    const std::vector<OperationCase> cases {
        { "play paused", Operations::play, UserFacing::paused, resumes },
        { "play playing", Operations::play, UserFacing::playing, onlyPrepares },
        { "play tracking", Operations::play, UserFacing::tracking,
            { "prepareForPlaybackOperation()", "endTrackingOperation(resumePlayback: true)" } },
        { "pause playing", Operations::pause, UserFacing::playing, pauses },
        { "pause paused", Operations::pause, UserFacing::paused, onlyPrepares },
        { "pause tracking", Operations::pause, UserFacing::tracking,
            { "prepareForPlaybackOperation()", "endTrackingOperation(resumePlayback: false)" } },
        { "toggle paused", Operations::togglePlayPause, UserFacing::paused, resumes },
        { "toggle playing", Operations::togglePlayPause, UserFacing::playing, pauses },
        { "toggle tracking", Operations::togglePlayPause, UserFacing::tracking,
            { "prepareForPlaybackOperation()", "endTrackingOperation(resumePlayback: false)" } },
    };
    for (const auto& c : cases) {
        given(c.state);
        c.operation(source);
        EXPECT_EQ(playback->calls(), c.expected) << c.name;
    }
}

TEST_F(PlaybackOperationsTest, PlayAtTheEndStartsOverUnlessAFrameStepIsPending)
{
    playback->values.state.isAtEnd = true;
    given(UserFacing::paused);
    Operations::play(source);
    // The seek to 0 comes before the state is selected and the engine unpaused, so playback does
    // not start from the end position.
    EXPECT_EQ(playback->calls(), (CallLog { "prepareForPlaybackOperation()", "seek(to: 0, accurate: true)", "selectUserFacingPlaybackState(playing)", "setPausedInternally(false)" }));

    // isAtEnd is still true from above. The pending step alone removes the seek, and the rest of
    // the sequence stays the same.
    playback->values.hasPendingFrameSteps = true;
    given(UserFacing::paused);
    Operations::play(source);
    EXPECT_EQ(playback->calls(), (CallLog { "prepareForPlaybackOperation()", "selectUserFacingPlaybackState(playing)", "setPausedInternally(false)" }));
}

TEST_F(PlaybackOperationsTest, NothingHappensWithoutMediaOrDuringAFrameExport)
{
    // Crossed with three refusals and two states below, these seven operations give 42
    // combinations.
    const std::vector<std::pair<std::string, std::function<void(PlaybackOperationSource&)>>> operations {
        { "play", Operations::play },
        { "pause", Operations::pause },
        { "toggle", Operations::togglePlayPause },
        { "select speed", [](auto& s) { Operations::selectPreferredNormalPlaybackSpeed(1.5, s); } },
        { "increase speed", Operations::increasePreferredNormalPlaybackSpeed },
        { "track faster", Operations::trackFasterOrForward },
        { "select tracking rate", [](auto& s) { Operations::selectTrackingRate(2, s); } },
    };
    using Refusal = std::function<void(FakePlaybackControlling&, FakePlaybackOperationSource&)>;
    const std::vector<std::pair<std::string, Refusal>> refusals {
        { "no media", [](auto& p, auto&) { p.values.state.url = std::nullopt; } },
        { "exporting", [](auto&, auto& s) { s.exportingFrame = true; } },
        { "no playback", [](auto&, auto& s) { s.currentPlayback = nullptr; } },
    };
    for (const auto& [refusal, apply] : refusals) {
        for (const auto& state : { UserFacing::paused, UserFacing::playing }) {
            for (const auto& [name, operation] : operations) {
                // A new playback for each combination means no refusal carries over and the log
                // starts empty. The duration of 100 keeps the tracking operations from being
                // refused for want of a known duration.
                const auto refusing = std::make_shared<FakePlaybackControlling>();
                refusing->values.state = PlaybackState { .url = "/media/clip.mp4", .duration = 100 };
                refusing->values.userFacingPlaybackState = state;
                FakePlaybackOperationSource refusingSource(refusing);
                apply(*refusing, refusingSource);
                operation(refusingSource);
                // For "no playback" this looks at the object that was detached from the source,
                // which must not be reached any more.
                EXPECT_TRUE(refusing->calls().empty()) << name << " with " << refusal;
            }
        }
    }
}

TEST_F(PlaybackOperationsTest, SpeedSelectionSetsTheRequestedValueWhenItMatchesAChoice)
{
    const std::vector<double> menu { 1, 1.25, 1.5, 1.75, 2 };
    // 1.2501 is 0.0001 away from the choice 1.25 and counts as a match, yet 1.2501 itself is set
    // and shown: the choice decides whether the request is allowed, and does not replace the
    // value.
    Operations::selectPreferredNormalPlaybackSpeed(1.2501, source, menu);
    EXPECT_EQ(playback->calls(),
        (CallLog { "prepareForPlaybackOperation()", "setSpeed(1.2501)", "showPlaybackSpeed(1.2501)" }));

    playback->clearCalls();
    for (const double refused : { 1.26, 0.0, -1.25, std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        Operations::selectPreferredNormalPlaybackSpeed(refused, source, menu);
    }
    Operations::selectPreferredNormalPlaybackSpeed(1.25, source, {});
    given(UserFacing::tracking);
    Operations::selectPreferredNormalPlaybackSpeed(1.25, source, menu);
    EXPECT_TRUE(playback->calls().empty());
    // While tracking, a normal speed cannot be selected, and this query gives the same answer as
    // the command.
    EXPECT_FALSE(Operations::canSelectPreferredNormalPlaybackSpeed(source));

    // The speed in effect is selected again all the same.
    given(UserFacing::playing);
    Operations::selectPreferredNormalPlaybackSpeed(1, source, menu);
    // The three are those of an accepted selection: prepare, set the speed, show it.
    EXPECT_EQ(playback->calls().size(), 3u);
}

TEST_F(PlaybackOperationsTest, SpeedStepsFollowThePolicyListAndStopAtItsEnds)
{
    // An empty optional stands for an end of the list, where there is no further step in that
    // direction.
    struct Case {
        double preferred;
        std::optional<double> increased;
        std::optional<double> decreased;
    };
    // 0.75 has nothing below it and 3 nothing above. 1.1 lies between two entries and steps to its
    // neighbours, 1.25 and 1. 1.0005 is close enough to count as 1, so decreasing gives 0.75;
    // taken as a value between entries it would have given 1.
    for (const Case c : std::vector<Case> { { 1, 1.25, 0.75 }, { 0.75, 1, std::nullopt }, { 3, std::nullopt, 2.75 },
             { 1.1, 1.25, 1 }, { 1.0005, 1.25, 0.75 } }) {
        playback->values.preferredSpeed = c.preferred;
        EXPECT_EQ(Operations::adjacentPreferredNormalPlaybackSpeed(source, true), c.increased) << c.preferred;
        EXPECT_EQ(Operations::adjacentPreferredNormalPlaybackSpeed(source, false), c.decreased) << c.preferred;
    }

    playback->values.preferredSpeed = 3;
    given(UserFacing::playing);
    Operations::increasePreferredNormalPlaybackSpeed(source);
    // At the top of the list the command stops before the preparation, so an impossible step does
    // not disturb the playback.
    EXPECT_TRUE(playback->calls().empty());
    Operations::decreasePreferredNormalPlaybackSpeed(source);
    EXPECT_EQ(playback->calls(),
        (CallLog { "prepareForPlaybackOperation()", "setSpeed(2.75)", "showPlaybackSpeed(2.75)" }));
    // The fake takes over the speed it is given, so a further step would start from 2.75.
    EXPECT_EQ(playback->values.preferredSpeed, 2.75);
}

// The play, pause and toggle commands leave one input record each, written
// before any guard, so a refused command still shows in the trace.
class PlaybackOperationsTraceTest : public PlaybackOperationsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Set before the trace starts, so that the first record is seen too. Records of other
        // categories are passed over, and the lock keeps an append from overlapping the copy made
        // in recorded().
        PlaybackTrace::shared().setRecordObserver([this](const PlaybackTraceRecord& record) {
            if (record.category == PlaybackTraceCategory::input) {
                const std::lock_guard lock(mutex);
                records.push_back(record);
            }
        });
        PlaybackTrace::shared().start(std::filesystem::path(folder.path().toStdString()) / "trace.jsonl");
    }

    // Ends the trace and then removes the observer, which captures this fixture and must not
    // outlive it. A test that uses this class therefore has to call recorded() before it finishes.
    // The records are copied under the lock.
    std::vector<PlaybackTraceRecord> recorded()
    {
        PlaybackTrace::shared().stop(false);
        PlaybackTrace::shared().setRecordObserver({});
        const std::lock_guard lock(mutex);
        return records;
    }

    static std::vector<std::string> names(const std::vector<PlaybackTraceRecord>& records)
    {
        std::vector<std::string> result;
        for (const auto& record : records) {
            result.push_back(record.name);
        }
        return result;
    }

    // The directory is deleted together with this object, and the trace file inside it goes too.
    QTemporaryDir folder;
    std::mutex mutex;
    std::vector<PlaybackTraceRecord> records;
};

// A paused toggle writes its own record and that of the play it runs. A tracking toggle ends the
// tracking itself, so no pause record follows. Without media, the toggle and the pause are refused
// but still leave one record each, which makes five in all.
TEST_F(PlaybackOperationsTraceTest, ToggleRecordsItsActivationAndThatOfThePlayOrPauseItRuns)
{
    given(UserFacing::paused);
    Operations::togglePlayPause(source);
    given(UserFacing::tracking);
    Operations::togglePlayPause(source);
    playback->values.state.url = std::nullopt;
    Operations::togglePlayPause(source);
    Operations::pause(source);

    const auto inputs = recorded();
    EXPECT_EQ(names(inputs), (std::vector<std::string> { "playPause.activated", "play.activated", "playPause.activated", "playPause.activated", "pause.activated" }));
    // Stops the test here if nothing was recorded, as front() on an empty vector is undefined.
    ASSERT_FALSE(inputs.empty());
    // The position is that of the open clip, 42 s, taken when the command was given.
    EXPECT_EQ(inputs.front().position, 42);
    ASSERT_TRUE(inputs.front().state);
    EXPECT_TRUE(inputs.front().state->hasMedia);
    EXPECT_EQ(inputs.front().state->expectedPlaying, std::nullopt);
    EXPECT_TRUE(inputs.front().payload.empty());
    EXPECT_EQ(inputs.front().operationID, std::nullopt);
}

} // namespace
} // namespace orvan::test
