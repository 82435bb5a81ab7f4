// Pointer input on the player window as the window system delivers it:
// presses, releases and moves go to the window and reach whichever view is
// under the pointer, so double clicks, claimed points and grabs are real.
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "ScreenPointer.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// A mouse-transparent gauge that still owns its points.
class ClaimingGauge final : public QWidget, public PointClaiming {
public:
    // The attribute makes Qt pass over this widget when it looks for the one under the pointer, so
    // a press lands on the root view beneath. Only claimsPoint() is left to tell the root that the
    // point is taken.
    explicit ClaimingGauge(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool claimsPoint(const QPoint&) const override { return true; }
};

// Shows a real window and turns every callback of the root view into a name in reports, so one
// vector comparison checks which calls came, how often and in what order. The members' order
// matters: reports precedes the window whose callbacks write to it, and the pointer, built on the
// window's handle, goes first on destruction.
class RootViewInput : public ::testing::Test {
protected:
    RootViewInput()
    {
        window.setGeometry(200, 150, 640, 360);
        PlayerRootView& root = window.rootView();
        const auto record = [this](const char* name) { return [this, name] { reports.emplace_back(name); }; };
        root.onVideoClickPlayback = record("click");
        root.onVideoDoubleClick = record("double click");
        root.onToggleFullScreen = record("full screen");
        root.onVideoDoubleClickAbandoned = record("abandoned");
        // The empty pointer leaves no menu to open; the request itself is what gets logged.
        root.makeContextMenu = [this] {
            reports.emplace_back("context menu");
            return std::unique_ptr<QMenu>();
        };
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // windowHandle() is null until the native window exists, so the pointer can only be built
        // after show(), hence the optional.
        pointer.emplace(*window.windowHandle());
    }

    // Maps with the window's position at the time of the call: with the window at (200, 150), the
    // local point (320, 200) is (520, 350) on screen, and something else once a drag has moved it.
    QPoint global(QPoint local) { return window.mapToGlobal(local); }

    std::vector<std::string> reports;
    PlayerWindow window;
    std::optional<test::ScreenPointer> pointer;
};

TEST_F(RootViewInput, ASingleClickOnTheVideoTogglesPlayback)
{
    pointer->click(global({ 320, 200 }));
    EXPECT_EQ(reports, std::vector<std::string>({ "click" }));
}

TEST_F(RootViewInput, ADoubleClickReportsTheClickThenTheDoubleClickAndFullScreen)
{
    pointer->click(global({ 320, 200 }));
    // The second click follows at once on the same point, so the two pair up. The first was
    // already reported by then: a click is not held back to see whether another follows.
    pointer->click(global({ 320, 200 }));
    EXPECT_EQ(reports, std::vector<std::string>({ "click", "double click", "full screen" }));
}

TEST_F(RootViewInput, DraggingMovesTheWindowByThePointersTravelAndReportsNothing)
{
    const QPoint before = window.pos();
    pointer->drag(global({ 320, 200 }), { 37, -21 });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(window.pos(), before + QPoint(37, -21));
}

TEST_F(RootViewInput, PressingASecondTimeAndDraggingAbandonsTheDoubleClickOnceThenMoves)
{
    const QPoint before = window.pos();
    // Taken once, before anything moves. Calling global() again during the drag would add the
    // window's own travel to the pointer's.
    const QPoint start = global({ 320, 200 });
    pointer->click(start);
    pointer->press(start);
    EXPECT_TRUE(window.rootView().hasVideoDoubleClickCandidate());
    // Five steps of (10, 4) end at (50, 20). Many moves must still give one "abandoned", the
    // release must add no click, and the window must cover the whole travel, including the first
    // step.
    for (int step = 1; step <= 5; ++step)
        pointer->moveTo(start + QPoint(10, 4) * step);
    pointer->release(start + QPoint(50, 20));
    EXPECT_EQ(reports, std::vector<std::string>({ "click", "abandoned" }));
    EXPECT_EQ(window.pos(), before + QPoint(50, 20));
}

TEST_F(RootViewInput, TheRightButtonAsksForTheContextMenuAndIsNoClick)
{
    pointer->click(global({ 320, 200 }), Qt::RightButton);
    EXPECT_EQ(reports, std::vector<std::string>({ "context menu" }));
}

TEST_F(RootViewInput, AClickOnTheShutterIsAClickOnTheVideo)
{
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    auto* shutter = new PrivacyShutterView(scheduler, frameClock, &window.rootView());
    shutter->setGeometry(window.rootView().rect());
    // Without animation the shutter is fully shown at once, so neither the scheduler nor the frame
    // clock has to run before the click.
    shutter->setActive(true, false);
    pointer->click(global({ 320, 200 }));
    EXPECT_EQ(reports, std::vector<std::string>({ "click" }));
}

TEST_F(RootViewInput, AClickOnAChildThatClaimsThePointIsNoClickButItsDragMovesTheWindow)
{
    auto* label = new QLabel(QStringLiteral("status"), &window.rootView());
    label->setGeometry(20, 300, 200, 30);
    label->show();
    auto* gauge = new ClaimingGauge(&window.rootView());
    gauge->setGeometry(560, 100, 40, 160);
    gauge->show();
    // The point lies in the label, which spans x 20 to 220 and y 300 to 330; the next two lie in
    // the gauge, x 560 to 600 and y 100 to 260. The gauge is clicked twice so that a double click
    // would show up as well.
    pointer->click(global({ 60, 310 }));
    pointer->click(global({ 580, 150 }));
    pointer->click(global({ 580, 150 }));
    EXPECT_TRUE(reports.empty());
    const QPoint before = window.pos();
    pointer->pause();
    pointer->drag(global({ 60, 310 }), { -15, 12 });
    EXPECT_EQ(window.pos(), before + QPoint(-15, 12)) << "a press the label passes on still drags";
}

TEST_F(RootViewInput, ABorderlessWindowDoesNotMoveButTheDragStillEndsTheCandidate)
{
    window.setBorderless(true);
    const QPoint before = window.pos();
    pointer->click(global({ 320, 200 }));
    // The press pairs with the click before it, so the drag has a candidate to abandon even though
    // the window stays put.
    pointer->drag(global({ 320, 200 }), { 40, 30 });
    EXPECT_EQ(window.pos(), before);
    EXPECT_EQ(reports, std::vector<std::string>({ "click", "abandoned" }));
    EXPECT_FALSE(window.titleStrip().isVisible());
}

TEST_F(RootViewInput, AScrollGoesOnUnlessTheOwnerTakesIt)
{
    // Counts the wheel events that get as far as the window. It returns false so that it only
    // watches and delivery goes on as usual.
    struct ParentSees : QObject {
        int wheels = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            wheels += event->type() == QEvent::Wheel;
            return false;
        }
    } parent;
    window.installEventFilter(&parent);
    const auto scroll = [&] {
        QWheelEvent event({ 320, 200 }, global({ 320, 200 }), { 0, 12 }, { 0, 120 }, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // As the window system delivers it (sendEvent would make it a
        // synthesized one, which never goes on to the parent).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(&window.rootView(), &event);
    };
    // Only an owner that answers true stops the event at the root view; a missing callback counts
    // as answering false.
    const struct {
        const char* name;
        std::function<bool(QWheelEvent&)> onScroll;
        int reachesParent;
    } cases[] = {
        { "unset", nullptr, 1 },
        { "answered false", [](QWheelEvent&) { return false; }, 1 },
        { "answered true", [](QWheelEvent&) { return true; }, 0 },
    };
    for (const auto& each : cases) {
        window.rootView().onScroll = each.onScroll;
        // Reset for each row, or the count of one case would carry over into the next.
        parent.wheels = 0;
        scroll();
        EXPECT_EQ(parent.wheels, each.reachesParent) << each.name;
    }
}

} // namespace
} // namespace orvan
