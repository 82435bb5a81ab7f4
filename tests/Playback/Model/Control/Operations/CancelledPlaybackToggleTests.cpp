/*
 * Toggles playback, records what the toggle replaced, and checks when that record may still be
 * used to put the playback back. The path through the cases is the same: toggleFrom sets a state,
 * performs the toggle inside a CancelledPlaybackToggleSnapshot and empties the call log, then
 * restoreCancelledPlaybackToggle gets the snapshot and the source. A paused state is restored
 * during that call; playing or tracking goes through a task that starts on a later main loop turn
 * and then waits for a stable anchor. Tests therefore have to run a turn before they answer the
 * wait with resolveStableAnchorWaits.
 */
#include "OpenClipTest.hpp"

#include "Playback/Model/Control/Operations/CancelledPlaybackToggleSnapshot.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan::test {
namespace {

// Public, so the tables of changes below can reach the fixture.
class CancelledPlaybackToggleTest : public OpenClipTest {
public:
    // A random session ID gives the snapshot something real to record, and gives the "another
    // media session" change a value to differ from.
    CancelledPlaybackToggleTest() { playback->values.playbackMediaSessionID = MediaSessionID(Uuid::random()); }

    // The video click's single click: a toggle that a double click may take back.
    CancelledPlaybackToggleSnapshot toggleFrom(UserFacing state, std::optional<double> trackingRate = std::nullopt)
    {
        // Both values are set before the toggle runs, because the snapshot keeps the state and
        // rate it finds before performing the closure.
        playback->values.userFacingPlaybackState = state;
        playback->values.selectedTrackingRate = trackingRate;
        auto snapshot = CancelledPlaybackToggleSnapshot::performing(
            *source, [this] { Operations::togglePlayPause(*source); });
        // The toggle leaves its own calls in the log. Dropping them here lets the tests compare
        // the log with what the restore alone has done.
        log->clear();
        return snapshot;
    }

    // No event loop runs in these tests, so work posted for a later turn waits until
    // sendPostedEvents delivers it.
    static void runMainLoopTurn() { QCoreApplication::sendPostedEvents(); }

    // Held separately from the playback, so the log can still be read after a test has destroyed
    // the playback, and a replacement fake can be made to write to the same one.
    std::shared_ptr<CallLog> log = playback->log();
    // Shared ownership lets a test drop the source while a restore is waiting. The base class is
    // built first, so playback already exists here.
    std::shared_ptr<FakePlaybackOperationSource> source = std::make_shared<FakePlaybackOperationSource>(playback);
};

TEST_F(CancelledPlaybackToggleTest, SnapshotHoldsThePlaybackBeforeTheToggleAndTheInteractionAfterIt)
{
    // The toggle is an operation of its own and gives the source a new interaction ID. The
    // snapshot must hold that new ID: with the one from before the toggle it would be stale from
    // the start.
    const Uuid before = source->interactionID;
    const auto snapshot = toggleFrom(UserFacing::tracking, 4);

    EXPECT_EQ(snapshot.mediaURL, std::filesystem::path("/media/clip.mp4"));
    EXPECT_EQ(snapshot.position, 42);
    EXPECT_EQ(snapshot.userFacingState, UserFacing::tracking);
    EXPECT_EQ(snapshot.trackingRate, 4);
    EXPECT_EQ(snapshot.playbackIdentity.lock(), playback);
    EXPECT_EQ(snapshot.mediaSessionID, playback->values.playbackMediaSessionID);
    EXPECT_NE(snapshot.interactionID, before);
    EXPECT_EQ(snapshot.interactionID, source->interactionID);
    EXPECT_TRUE(snapshot.isCurrent(source.get()));
    EXPECT_EQ(snapshot, snapshot);
}

TEST_F(CancelledPlaybackToggleTest, AnyLaterOperationOrChangeOfMediaMakesTheSnapshotStale)
{
    using Change = std::function<void(CancelledPlaybackToggleTest&)>;
    // Each change is applied to a fresh snapshot. The first four are operations issued after the
    // toggle; the others leave the interaction alone and replace the media, its session or the
    // playback object.
    const std::vector<std::pair<std::string, Change>> changes {
        { "play", [](auto& t) { Operations::play(*t.source); } },
        { "pause", [](auto& t) { Operations::pause(*t.source); } },
        { "speed", [](auto& t) { Operations::selectPreferredNormalPlaybackSpeed(1.5, *t.source); } },
        { "tracking", [](auto& t) { Operations::trackFasterOrForward(*t.source); } },
        { "unload", [](auto& t) { t.playback->unload(); } },
        { "another file", [](auto& t) { t.playback->values.state.url = "/media/other.mp4"; } },
        { "another media session", [](auto& t) { t.playback->values.playbackMediaSessionID = MediaSessionID(Uuid::random()); } },
        { "another playback",
            [](auto& t) {
                auto other = std::make_shared<FakePlaybackControlling>();
                // The values are copied, URL and session ID included, so the object's identity is
                // the one thing left to tell the two playbacks apart.
                other->values = t.playback->values;
                t.source->currentPlayback = other;
            } },
    };
    // Kept because "unload" and "another file" alter the state, and the next snapshot has to start
    // from the loaded clip again.
    const PlaybackState loaded = playback->values.state;
    for (const auto& [name, change] : changes) {
        playback->values.state = loaded;
        const auto snapshot = toggleFrom(UserFacing::playing);
        // Checked before the change, so that a stale answer afterwards can be put down to the
        // change and not to a snapshot that was never current.
        ASSERT_TRUE(snapshot.isCurrent(source.get())) << name;
        change(*this);
        EXPECT_FALSE(snapshot.isCurrent(source.get())) << name;
        EXPECT_EQ(restoreCancelledPlaybackToggle(snapshot, source), std::nullopt) << name;
        // Undoes "another playback", which would otherwise leave the source on an object the
        // fixture does not control.
        source->currentPlayback = playback;
    }
    EXPECT_FALSE(toggleFrom(UserFacing::playing).isCurrent(nullptr));
}

TEST_F(CancelledPlaybackToggleTest, APlaybackMadeAfterTheRecordedOneWentAwayIsNotTheSamePlayback)
{
    const auto snapshot = toggleFrom(UserFacing::playing);
    const auto values = playback->values;
    // Stored as an integer, since the object is gone by the time the two addresses are compared.
    const auto oldAddress = reinterpret_cast<std::uintptr_t>(playback.get());
    // The source and the fixture each refer to the playback, so both let go before the successor
    // is made.
    source->currentPlayback = nullptr;
    playback.reset();

    // An allocation of the same size often lands where the old one was;
    // wherever this one lands, it is another playback.
    auto successor = std::make_shared<FakePlaybackControlling>(log);
    // With the same media and session as before, the successor can be refused only for being a
    // different object.
    successor->values = values;
    source->currentPlayback = successor;
    const bool sameAddress = reinterpret_cast<std::uintptr_t>(successor.get()) == oldAddress;
    EXPECT_FALSE(snapshot.isCurrent(source.get())) << (sameAddress ? "at the old address" : "elsewhere");
    EXPECT_EQ(restoreCancelledPlaybackToggle(snapshot, source), std::nullopt);
}

TEST_F(CancelledPlaybackToggleTest, RestoringAPausePausesAtOnce)
{
    const auto snapshot = toggleFrom(UserFacing::paused);
    // No task comes back, as there is nothing to wait for: the three calls are in the log as soon
    // as the function returns.
    EXPECT_EQ(restoreCancelledPlaybackToggle(snapshot, source), std::nullopt);
    EXPECT_EQ(*log, (CallLog { "prepareForPlaybackOperation()", "selectUserFacingPlaybackState(paused)", "setPausedInternally(true)" }));
}

TEST_F(CancelledPlaybackToggleTest, RestoringPlayOrTrackingWaitsForAStableAnchorOnALaterTurn)
{
    const auto playing = toggleFrom(UserFacing::playing);
    // The returned task is dropped at the end of this statement and the restore still goes on, so
    // letting go of a task does not cancel it.
    ASSERT_TRUE(restoreCancelledPlaybackToggle(playing, source));
    EXPECT_TRUE(log->empty());
    runMainLoopTurn();
    EXPECT_EQ(*log, CallLog { "waitForStablePlaybackAnchor()" });
    // Answering true lets the restore continue within this call; the playing state is selected
    // before the engine is unpaused.
    playback->resolveStableAnchorWaits(true);
    EXPECT_EQ(*log, (CallLog { "waitForStablePlaybackAnchor()", "prepareForPlaybackOperation()", "selectUserFacingPlaybackState(playing)", "setPausedInternally(false)" }));

    // toggleFrom clears the log, so the expectation below starts from nothing. The rate of -8
    // keeps its sign on the way back.
    const auto tracking = toggleFrom(UserFacing::tracking, -8);
    ASSERT_TRUE(restoreCancelledPlaybackToggle(tracking, source));
    runMainLoopTurn();
    playback->resolveStableAnchorWaits(true);
    EXPECT_EQ(*log, (CallLog { "waitForStablePlaybackAnchor()", "prepareForPlaybackOperation()", "applyTrackingSelection(track(rate: -8))" }));

    // Tracking without a rate to go back to is not restored.
    const auto rateless = toggleFrom(UserFacing::tracking);
    EXPECT_EQ(restoreCancelledPlaybackToggle(rateless, source), std::nullopt);
    // A turn is run all the same, to show that nothing had been posted for later.
    runMainLoopTurn();
    EXPECT_TRUE(log->empty());
}

TEST_F(CancelledPlaybackToggleTest, RestoreEndsQuietlyWhenAnythingChangesAroundItsWait)
{
    using Interference = std::function<void(CancelledPlaybackToggleTest&, PlaybackToggleRestoreTask&)>;
    // beforeStart acts between the restore call and its first turn, duringWait between that turn
    // and the answer, and anchorReached is the answer given to the wait.
    struct Case {
        std::string name;
        Interference beforeStart;
        Interference duringWait;
        bool anchorReached = true;
    };
    const Interference nothing = [](auto&, auto&) {};
    const std::vector<Case> cases {
        { "no anchor", nothing, nothing, false },
        { "cancelled before it starts", [](auto&, auto& task) { task.cancel(); }, nothing },
        { "cancelled while waiting", nothing, [](auto&, auto& task) { task.cancel(); } },
        { "stale before it starts", [](auto& t, auto&) { Operations::pause(*t.source); }, nothing },
        { "stale while waiting", nothing, [](auto& t, auto&) { Operations::pause(*t.source); } },
        { "source gone while waiting", nothing, [](auto& t, auto&) { t.source.reset(); } },
        { "playback gone before it starts",
            [](auto& t, auto&) {
                t.source->currentPlayback = nullptr;
                t.playback.reset();
            },
            nothing },
    };
    for (const auto& c : cases) {
        // Some cases let go of the source or the playback, so each one gets a new pair. The shared
        // log is passed on to keep the fixture's pointer valid for it.
        playback = std::make_shared<FakePlaybackControlling>(log);
        playback->values.state = openClip();
        source = std::make_shared<FakePlaybackOperationSource>(playback);
        const auto snapshot = toggleFrom(UserFacing::playing);
        auto task = restoreCancelledPlaybackToggle(snapshot, source);
        ASSERT_TRUE(task) << c.name;

        c.beforeStart(*this, *task);
        runMainLoopTurn();
        c.duringWait(*this, *task);
        const auto waiting = playback;
        // The wait and an interfering pause leave calls of their own. With those cleared, whatever
        // is logged below was set off by the answer.
        log->clear();
        // Null in the case where the playback went away before the start; there is no wait to
        // answer then.
        if (waiting) {
            waiting->resolveStableAnchorWaits(c.anchorReached);
        }
        EXPECT_TRUE(log->empty()) << c.name;
    }
}

} // namespace
} // namespace orvan::test
