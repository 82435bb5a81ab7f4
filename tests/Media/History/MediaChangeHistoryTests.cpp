/*
 * Exercises the undo journal of media opens and seeks as a plain value, with no window or playback
 * behind it. The tests record changes, ask where undo or redo would lead, and hand the navigation
 * found there to complete, which moves the index past that entry. Asking for a destination changes
 * nothing, so crossing an entry takes both calls, in that order. Seek times are passed in as plain
 * seconds, so merging is tested without a clock.
 */
#include "Media/History/MediaChangeHistory.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using std::filesystem::path;
using Seek = MediaHistoryTarget::Seek;
using Media = MediaHistoryTarget::Media;

// The longest gap, in seconds, from the completion of one seek to the beginning of the next at
// which the two still merge. The bound itself counts as within.
constexpr double settle = 2;
const path movie = "/films/movie.mp4";
const path other = "/films/other.mp4";

// The window frame is the same in each snapshot, so two of them differ only by file, position or
// pause.
MediaSnapshot snapshot(const path& url, double position, bool isPaused = false)
{
    return { url, SavedMediaState { .position = position }, isPaused, QRectF(10, 20, 640, 360) };
}

TEST(MediaChangeHistory, AFreshJournalHasNowhereToGo)
{
    const MediaChangeHistory history;
    EXPECT_EQ(history.undoDestination(), std::nullopt);
    EXPECT_EQ(history.redoDestination(), std::nullopt);
    EXPECT_EQ(history.undoActionName(), std::nullopt);
    EXPECT_EQ(history.redoActionName(), std::nullopt);
    EXPECT_TRUE(MediaSnapshot::empty.isPaused);
    EXPECT_EQ(MediaSnapshot::empty.url, std::nullopt);
}

TEST(MediaChangeHistory, OpenMediaGoesBackAndForthBetweenItsSnapshots)
{
    MediaChangeHistory history;
    const auto a = snapshot(movie, 5);
    const auto b = snapshot(other, 0, true);
    history.record("Open Media", a, b);

    const auto undo = history.undoDestination();
    ASSERT_TRUE(undo);
    // The navigation names the entry that is crossed, not the index reached, which is why the redo
    // of this step below also carries 0.
    EXPECT_EQ(*undo, (MediaHistoryDestination { "Open Media", { Media { a } }, MediaHistoryNavigation::undo(0) }));
    EXPECT_EQ(undo->snapshot(), a);
    // The index goes from 1 to 0 while the entry stays in the journal, so the same entry is
    // offered as a redo next.
    history.complete(undo->navigation);
    EXPECT_EQ(history.undoDestination(), std::nullopt);

    const auto redo = history.redoDestination();
    EXPECT_EQ(redo, (MediaHistoryDestination { "Open Media", { Media { b } }, MediaHistoryNavigation::redo(0) }));
    EXPECT_EQ(history.redoActionName(), "Open Media");
    history.complete(redo->navigation);
    EXPECT_EQ(history.undoDestination(), undo);
    EXPECT_EQ(history.redoDestination(), std::nullopt);
}

TEST(MediaChangeHistory, ASeekOfAMicrosecondOrLessRecordsNothingAndKeepsTheRedoEntries)
{
    MediaChangeHistory history;
    history.recordSeek(movie, 10, 20, 0, 1, settle);
    // This leaves one entry on the redo side. A change that was recorded would drop it, so its
    // survival shows that the seeks below were ignored altogether.
    history.complete(history.undoDestination()->navigation);
    // The distances from 20 are half a microsecond, zero and not a number. A comparison with NaN
    // is false, so a check for a short distance alone would let the last one through.
    for (const double after : { 20.0000005, 20.0, std::numeric_limits<double>::quiet_NaN() })
        history.recordSeek(movie, 20, after, 5, 6, settle);
    // Starting from zero makes the difference exactly 0.000001, with no rounding, so this is the
    // limit itself, and it still records nothing.
    history.recordSeek(movie, 0, 0.000001, 5, 6, settle);
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_EQ(history.redoActionName(), "Seek");
}

TEST(MediaChangeHistory, SeeksWithinTheSettleIntervalMergeIntoOneEntry)
{
    MediaChangeHistory history;
    history.recordSeek(movie, 10, 20, 0, 1, settle);
    history.recordSeek(movie, 20, 30, 3, 3.5, settle); // begins exactly 2 s later
    ASSERT_EQ(history.entryCount(), 1u);
    // The merged entry keeps the position before the first seek, so one undo crosses the whole run
    // from 30 back to 10 and skips 20.
    EXPECT_EQ(history.undoDestination()->target, (MediaHistoryTarget { Seek { movie, 10 } }));
    // The gap is 4.5 - 3.5 = 1 s. Measured from the first completion at 1 it would be 3.5 s, and
    // the seek would start an entry of its own.
    history.recordSeek(movie, 30, 35, 4.5, 5, settle); // the merge moved the completion forward
    EXPECT_EQ(history.entryCount(), 1u);

    history.recordSeek(movie, 35, 40, 7.001, 7.5, settle);
    EXPECT_EQ(history.entryCount(), 2u) << "2.001 s later starts a new entry";
    history.recordSeek(other, 40, 50, 7.6, 8, settle);
    EXPECT_EQ(history.entryCount(), 3u) << "another file never merges";
    // Only the newest entry can take a seek in. The movie's own last seek completed at 7.5, near
    // enough in time, but the other file's entry lies on top of it.
    history.recordSeek(movie, 50, 1, 7, 8, settle);
    EXPECT_EQ(history.entryCount(), 4u) << "nor across another file's entry";
    history.recordSeek(movie, 1, 2, std::numeric_limits<double>::quiet_NaN(), 9, settle);
    EXPECT_EQ(history.entryCount(), 5u) << "a gap that is not a number does not merge";

    MediaChangeHistory early;
    early.recordSeek(movie, 10, 20, 0, 5, settle);
    // It begins at 3, before the previous completion at 5, which makes the gap -2 s.
    early.recordSeek(movie, 20, 25, 3, 6, settle);
    EXPECT_EQ(early.entryCount(), 1u) << "a negative gap is within the interval";
    EXPECT_EQ(early.redoDestination(), std::nullopt);
}

TEST(MediaChangeHistory, ARunThatReturnsToItsStartRemovesItsEntry)
{
    MediaChangeHistory history;
    history.record("Open Media", MediaSnapshot::empty, snapshot(movie, 0));
    history.recordSeek(movie, 10, 20, 0, 1, settle);
    // Merged, the run goes from 10 to 10.0000005, which is no movement by the microsecond rule.
    // The entry is taken out and the index falls from 2 to 1 with it.
    history.recordSeek(movie, 20, 10.0000005, 1.5, 2, settle);
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_EQ(history.index(), 1u);
    EXPECT_EQ(history.undoActionName(), "Open Media");
}

TEST(MediaChangeHistory, ANewRecordDropsTheRedoTail)
{
    MediaChangeHistory history;
    history.record("Open Media", MediaSnapshot::empty, snapshot(movie, 0));
    history.recordSeek(movie, 0, 20, 0, 1, settle);
    // Two undos bring the index from 2 to 0, so both entries are redoable when the next record
    // arrives and both have to go.
    history.complete(history.undoDestination()->navigation);
    history.complete(history.undoDestination()->navigation);
    // Both ends are equal here and the entry is recorded all the same: the rule about changes that
    // move nothing holds for seeks, not for record.
    history.record("Close Media", MediaSnapshot::empty, MediaSnapshot::empty);
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_EQ(history.redoActionName(), std::nullopt);
    EXPECT_EQ(history.undoActionName(), "Close Media");
    history.removeAll();
    EXPECT_EQ(history, MediaChangeHistory {});
}

TEST(MediaChangeHistory, CaptureDepartureMovesTheFarEndOfTheSeekBeingCrossed)
{
    MediaChangeHistory history;
    history.record("Open Media", MediaSnapshot::empty, snapshot(movie, 0));
    history.recordSeek(movie, 10, 20, 0, 1, settle);

    auto undo = history.undoDestination();
    // An undo rewrites the end it leaves: the entry 10 to 20 becomes 10 to 27, so that redo
    // returns to where the user was.
    history.captureDeparture(movie, 27, undo->navigation); // the user moved on after the seek
    history.complete(undo->navigation);
    EXPECT_EQ(history.redoDestination()->target, (MediaHistoryTarget { Seek { movie, 27 } }));

    auto redo = history.redoDestination();
    // A redo leaves from the other end, so 12 replaces 10 and the entry now reads 12 to 27.
    history.captureDeparture(movie, 12, redo->navigation);
    history.complete(redo->navigation);
    EXPECT_EQ(history.undoDestination()->target, (MediaHistoryTarget { Seek { movie, 12 } }));

    const MediaChangeHistory before = history;
    history.captureDeparture(other, 99, MediaHistoryNavigation::undo(1));
    history.captureDeparture(movie, 99, MediaHistoryNavigation::undo(0)); // a media entry
    // The journal holds entries 0 and 1, so 2 is one past the last. Like the negative index below,
    // it has to be ignored without touching an entry.
    history.captureDeparture(movie, 99, MediaHistoryNavigation::redo(2));
    history.captureDeparture(movie, 99, MediaHistoryNavigation::undo(-1));
    EXPECT_EQ(history, before);
}

TEST(MediaChangeHistory, RelocationRewritesEveryReferenceToTheMovedFile)
{
    const path moved = "/elsewhere/movie.mp4";
    MediaChangeHistory history;
    history.record("Open Media", snapshot(other, 1), snapshot(movie, 0));
    history.recordSeek(movie, 0, 20, 0, 1, settle);
    history.record("Close Media", snapshot(movie, 20), MediaSnapshot::empty);
    history.recordSeek(other, 0, 20, 10, 11, settle);
    history.relocateMedia(movie, moved);

    // Built by the same calls with the new path in place of the old, so positions, times and order
    // have to come through the relocation unchanged, as does the other file's path.
    MediaChangeHistory expected;
    expected.record("Open Media", snapshot(other, 1), snapshot(moved, 0));
    expected.recordSeek(moved, 0, 20, 0, 1, settle);
    expected.record("Close Media", snapshot(moved, 20), MediaSnapshot::empty);
    expected.recordSeek(other, 0, 20, 10, 11, settle);
    EXPECT_EQ(history, expected);
}

} // namespace
} // namespace orvan
