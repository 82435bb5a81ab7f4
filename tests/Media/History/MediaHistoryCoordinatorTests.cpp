// The history coordinator in the real window controller over a fake
// playback, on a manual clock: which seeks become entries, where Undo and
// Redo go, and when they are unavailable.
#include "ManualScheduler.hpp"
#include "Media/History/Coordinator/MediaHistoryCoordinator.hpp"
#include "Media/Persistence/Session/PlayerPersistenceCoordinator.hpp"
#include "PolicyOverride.hpp"
#include "WindowOnFakePlayback.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvan {
namespace {

// Puts the real history and session persistence coordinators into a window whose playback is at 10
// s of a 60 s clip. The member order matters: the path is built from the window's folder, so it
// has to be declared after the window.
class History : public test::WithPolicy {
protected:
    History()
    {
        // The file has to exist on disk, because a step that would reopen a missing file is
        // unavailable.
        std::ofstream(a) << "clip";
        PlayerCoordinatorFactory factory = window.factory();
        factory.history = MediaHistoryCoordinator::make;
        factory.sessionPersistence = PlayerPersistenceCoordinator::make;
        window.makeController(std::move(factory), &scheduler);
        play(10);
        // What the setup itself logged is dropped, so the tests see just their own calls.
        window.recording.log.clear();
    }
    // The controller was given a pointer to the scheduler, so it is released here, while the
    // members it uses are still alive.
    ~History() override { window.releaseController(); }

    MediaHistoryCoordinating& history() const { return window.controller->history(); }
    // Only changes what the fake playback answers when asked. No report is sent and no seek is
    // made, so a test calls this again after an undo or redo to show the playback arrived.
    void play(double position, double duration = 60)
    {
        PlaybackState state = test::WindowOnFakePlayback::video("a.mp4", 640, 360);
        state.url = a;
        state.position = position;
        state.duration = duration;
        window.playback->values.state = state;
    }
    // A scrub from where the playback is to the given position.
    void scrub(double to)
    {
        // The beginning reads the position to return to from the playback, so the playback's state
        // may change only after the seek is finished. The half second is the length of the scrub
        // itself.
        history().beginSeek();
        scheduler.advance(0.5);
        history().finishSeek(to);
        play(to);
    }
    const test::Log& log() const { return window.recording.log; }

    test::ManualScheduler scheduler;
    test::WindowOnFakePlayback window;
    const std::filesystem::path a = window.folder.path() / "a.mp4";
};

TEST_F(History, ScrubsWithinTheSettleIntervalAreOneSeekThatUndoAndRedoCross)
{
    history().finishSeek(20);
    EXPECT_EQ(history().journal().entryCount(), 0u) << "no transaction, nothing recorded";

    scrub(20);
    // The first scrub completed at 0.5 s and the second begins at 1.5 s, a gap of one second, so
    // they become a single entry from 10 to 30.
    scheduler.advance(1);
    scrub(30);
    ASSERT_EQ(history().journal().entryCount(), 1u);
    EXPECT_EQ(history().journal().undoActionName(), "Seek");

    ASSERT_TRUE(history().canUndo());
    history().undo();
    EXPECT_EQ(log().back(), "navigation.seek 10 history=0 track=none");
    EXPECT_EQ(history().journal().index(), 0u);
    // The fake logs the seek without moving, so the test reports the position that the seek asked
    // for.
    play(10);
    history().redo();
    EXPECT_EQ(log().back(), "navigation.seek 30 history=0 track=none");
}

TEST_F(History, UndoAfterPlayingOnMakesRedoReturnWhereTheUserWas)
{
    scrub(20);
    play(45);
    // The undo leaves from 45, not from the 20 that was recorded, and writes 45 into the far end
    // of the entry before it goes back to 10.
    history().undo();
    play(20);
    history().redo();
    EXPECT_EQ(log().back(), "navigation.seek 45 history=0 track=none");
}

TEST_F(History, RecordedPositionsAreClampedToTheMedia)
{
    struct Case {
        double from, to, before, after;
    };
    // With a duration of 60, a target of 75 is recorded as 60 and a start of -3 as 0. A target
    // that is not a number becomes 0, not the position before the scrub.
    for (const Case each : { Case { 10, 75, 10, 60 }, Case { -3, 20, 0, 20 }, Case { 10, std::nan(""), 10, 0 } }) {
        // No time passes on the manual clock between two cases, so without this the next scrub
        // would merge into the entry of the last.
        history().journal().removeAll();
        play(each.from);
        scrub(each.to);
        const auto undo = history().journal().undoDestination();
        ASSERT_TRUE(undo);
        EXPECT_EQ(std::get<MediaHistoryTarget::Seek>(undo->target.value).position, each.before);
        // The far end as recorded, before an undo's departure rewrites it.
        MediaChangeHistory undone = history().journal();
        // Completing the step on a copy moves the index alone. The coordinator's undo would also
        // replace the far end that is about to be checked.
        undone.complete(undo->navigation);
        const auto back = undone.redoDestination();
        ASSERT_TRUE(back);
        EXPECT_EQ(std::get<MediaHistoryTarget::Seek>(back->target.value).position, each.after);
    }
}

TEST_F(History, ASeekStepIsUnavailableOnAnotherFileOrWithoutADurationAndNothingStepsMidTransition)
{
    scrub(20);
    // Without a duration there is no range to seek in, even though the file is the right one.
    play(20, 0);
    EXPECT_FALSE(history().canUndo());
    window.playback->values.state.url = "/media/other.mp4";
    window.playback->values.state.duration = 60;
    EXPECT_FALSE(history().canUndo());
    // The step is asked for although it is unavailable, since undo has to check for itself and
    // leave the index alone.
    history().undo();
    EXPECT_EQ(history().journal().index(), 1u);

    // File, position and duration are put back, so the transition is the one thing left that can
    // hold the step up.
    play(20);
    window.recording.isTransitioning = true;
    history().undo();
    EXPECT_EQ(history().journal().index(), 1u);
    window.recording.isTransitioning = false;
    history().undo();
    EXPECT_EQ(history().journal().index(), 0u);
}

TEST_F(History, UndoingACloseReopensTheSnapshotAndUndoingTheFirstOpenWithNothingOpenOnlyMovesTheIndex)
{
    const MediaSnapshot closed = history().currentSnapshot();
    ASSERT_TRUE(closed.mediaState);
    EXPECT_EQ(closed.mediaState->position, 10);
    history().journal().record("Open Media", MediaSnapshot::empty, closed);
    history().journal().record("Close Media", closed, MediaSnapshot::empty);
    // Nothing is open from here on, which is why the open below carries no snapshot to come back
    // to.
    window.playback->values.state = {};

    history().undo();
    ASSERT_EQ(window.recording.openBehaviors.size(), 1u);
    const MediaReplacementBehavior& behavior = window.recording.openBehaviors.back();
    // The open carries the step with it, so the journal can move when the media is there and not
    // when it is asked for.
    EXPECT_EQ(behavior.historyNavigation, MediaHistoryNavigation::undo(1));
    EXPECT_FALSE(behavior.historyBefore);
    EXPECT_EQ(behavior.targetMediaState, closed.mediaState);
    EXPECT_EQ(behavior.targetPaused, closed.isPaused);
    EXPECT_EQ(behavior.targetWindowFrame, closed.windowFrame);
    EXPECT_TRUE(behavior.recordsRecentDocument);
    EXPECT_EQ(history().journal().index(), 2u) << "the index waits for the open";

    // Takes the place of the commit, which the recording double does not perform, and brings the
    // index from 2 to 1.
    history().journal().complete(MediaHistoryNavigation::undo(1));
    // The target is now the empty snapshot and nothing is open, so there is neither a file to open
    // nor one to close and the step completes at once.
    history().undo();
    EXPECT_EQ(history().journal().index(), 0u) << "nothing open or opening";
    EXPECT_EQ(window.recording.openBehaviors.size(), 1u);
}

TEST_F(History, AFileThatIsGoneMakesItsStepUnavailable)
{
    const MediaSnapshot closed = history().currentSnapshot();
    history().journal().record("Close Media", closed, MediaSnapshot::empty);
    window.playback->values.state = {};
    std::filesystem::remove(a);
    // Undoing the close would reopen the file just removed. The file is looked for when the
    // question is asked, not when the entry is recorded.
    EXPECT_FALSE(history().canUndo());
    history().undo();
    EXPECT_TRUE(window.recording.openBehaviors.empty());
}

} // namespace
} // namespace orvan
