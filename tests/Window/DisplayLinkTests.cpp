// The frame clock of a real window on the offscreen platform.
#include "Platform/Display/Link/DisplayLink.hpp"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Follows one link through hidden, shown, hidden, shown and unsubscribed, counting its frames over
// fixed spans of time. The spans process events instead of sleeping, because the window's exposure
// and the ticks need a running event loop. Each stage starts from the count the previous one left,
// so their order matters.
void runFor(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ScreenDisplayLink, TicksOnlyWhileTheWindowShowsAndSomeoneListens)
{
    QWidget window;
    window.resize(200, 100);
    ScreenDisplayLink link(window);
    int frames = 0;
    auto subscription = link.subscribe([&](double) { ++frames; });
    runFor(100);
    EXPECT_EQ(frames, 0) << "not before the window shows";
    EXPECT_FALSE(link.isTicking());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    runFor(250);
    EXPECT_TRUE(link.isTicking());
    // About 15 at 60 Hz; a loaded machine may drop some, never add.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 17);

    window.hide();
    runFor(50);
    // Read after 50 ms, so that a tick already under way when the window was hidden does not
    // count.
    const int whenHidden = frames;
    runFor(150);
    EXPECT_EQ(frames, whenHidden) << "no ticks while the window is not exposed";
    EXPECT_FALSE(link.isTicking());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    runFor(100);
    EXPECT_GT(frames, whenHidden) << "ticks again once shown";
    subscription.cancel();
    // No events run between the cancel and this reading, so even one late call would show.
    const int whenLeft = frames;
    runFor(100);
    EXPECT_EQ(frames, whenLeft) << "a subscriber that left is not called";
    EXPECT_FALSE(link.isTicking()) << "and the link rests without subscribers";
}

} // namespace
} // namespace orvan
