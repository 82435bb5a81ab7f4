// Telling drags apart and noticing their end elsewhere, on the manual
// scheduler with the mouse buttons given by the test.
#include "ManualScheduler.hpp"
#include "Platform/Input/DragSessionTracker.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// The tracker asks for the buttons through its lambda, so a test steers it by changing held
// between advances: true is pressed, false released, nullopt unreadable. The scheduler is declared
// before the tracker and so outlives it.
class DragSessions : public ::testing::Test {
protected:
    DragSessions()
    {
        tracker.onEnded = [this] { ++ends; };
    }

    test::ManualScheduler scheduler;
    std::optional<bool> held = true;
    DragSessionTracker tracker { scheduler, [this] { return held; } };
    int ends = 0;
};

TEST_F(DragSessions, ADragHeldOutsideStaysAliveAndItsReturnIsTheSameDrag)
{
    const auto first = tracker.entered();
    tracker.left();
    scheduler.advance(5);
    EXPECT_EQ(ends, 0) << "the button is still held";
    EXPECT_TRUE(tracker.isAlive());
    EXPECT_EQ(tracker.entered(), first) << "a return of the same drag";
    held = false;
    scheduler.advance(1);
    EXPECT_EQ(ends, 0) << "inside, a drag ends by its drop or leave, not by polling";
}

TEST_F(DragSessions, AReleaseOutsideEndsTheDragOnceWithinOnePoll)
{
    const auto first = tracker.entered();
    tracker.left();
    scheduler.advance(2);
    held = false;
    // One whole interval contains the next poll wherever the release fell between two polls.
    scheduler.advance(DragSessionTracker::pollInterval);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(tracker.isAlive());
    scheduler.advance(20);
    EXPECT_EQ(ends, 1) << "once";
    held = true;
    EXPECT_NE(tracker.entered(), first) << "the next drag is a new one";
}

TEST_F(DragSessions, UnreadableButtonsEndTheDragTenSecondsAfterTheLeave)
{
    held = std::nullopt;
    tracker.entered();
    tracker.left();
    // Stops 0.05 s short of the limit; the next advance ends 0.05 s past it, so the two checks
    // bracket it.
    scheduler.advance(DragSessionTracker::unreadableTimeout - 0.05);
    EXPECT_EQ(ends, 0);
    scheduler.advance(0.1);
    EXPECT_EQ(ends, 1);
}

TEST_F(DragSessions, AFinishedDragReportsNoEndAndALeaveWithoutADragWatchesNothing)
{
    tracker.entered();
    tracker.left();
    tracker.finished();
    held = false;
    // Past both the next poll and the ten-second limit, so a watch left running by either route
    // would show as an end.
    scheduler.advance(11);
    EXPECT_EQ(ends, 0);
    tracker.left();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace orvan
