// The projection window on the offscreen platform: how it is shown and what
// of the pointer it lets through.
#include "Presentation/Projection/ProjectionContentView.hpp"
#include "ProjectionFixture.hpp"

#include <QApplication>
#include <QWheelEvent>

namespace orvan::test {
namespace {

using ProjectionWindowTest = ProjectionFixture;

// The player window is made active first and the test waits for it, so the later checks can tell a
// projection that took activation from a player that never had it. Flags and attributes only state
// a wish to the platform, which is why the actual active window is compared as well.
TEST_F(ProjectionWindowTest, StaysOnTopWithoutTakingTheKeyboard)
{
    controller().playerWindow().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller().playerWindow()));
    pressG();
    // The assertion guards the dereference below: without a projection window the test ends here.
    ASSERT_TRUE(projection().window());
    ProjectionWindow& shown = *projection().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    const Qt::WindowFlags flags = shown.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(shown.testAttribute(Qt::WA_ShowWithoutActivating));
    // An activation caused by showing the projection could still be queued, so pending events are
    // delivered before the active window is read.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &controller().playerWindow());
    EXPECT_TRUE(controller().playerWindow().isActiveWindow());
    EXPECT_FALSE(shown.isActiveWindow());
}

// Clicks, right clicks, drags and scrolling end at the window; a move
// passes. Nothing reaches the projected view or the player.
TEST_F(ProjectionWindowTest, SwallowsEveryButtonAndWheelEventButLetsMovesPass)
{
    pressG();
    ASSERT_TRUE(projection().window());
    ProjectionWindow& shown = *projection().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    PointerCountingView& view = *projectionView;
    // Moves without a button reach only a view that tracks the pointer.
    view.setMouseTracking(true);
    // The point is in the view's own coordinates, and the same numbers are used for whichever
    // widget receives the event.
    const QPoint middle = view.rect().center();
    struct Case {
        const char* name;
        std::function<void(QWidget&)> send;
    };
    const std::vector<Case> cases {
        { "click", [&](QWidget& at) { QTest::mouseClick(&at, Qt::LeftButton, {}, middle); } },
        { "double click", [&](QWidget& at) { QTest::mouseDClick(&at, Qt::LeftButton, {}, middle); } },
        { "right click", [&](QWidget& at) { QTest::mouseClick(&at, Qt::RightButton, {}, middle); } },
        { "other button", [&](QWidget& at) { QTest::mouseClick(&at, Qt::MiddleButton, {}, middle); } },
        { "drag",
            [&](QWidget& at) {
                QTest::mousePress(&at, Qt::LeftButton, {}, middle);
                // A move has no button that caused it, so the first button argument is none and
                // the held left button goes in the second. That held button is what sets this move
                // apart from the free one at the end of the test.
                QMouseEvent drag(QEvent::MouseMove, middle + QPoint(40, 0), at.mapToGlobal(middle + QPoint(40, 0)),
                    Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(&at, &drag);
                QTest::mouseRelease(&at, Qt::LeftButton, {}, middle + QPoint(40, 0));
            } },
        { "wheel",
            [&](QWidget& at) {
                // An angle delta of 120 is one notch of an ordinary wheel, in eighths of a degree.
                QWheelEvent wheel(middle, at.mapToGlobal(middle), QPoint(0, 12), QPoint(0, 120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
                QApplication::sendEvent(&at, &wheel);
            } },
    };
    // What reaches the content itself shows in a probe added to it later,
    // as the indicator or any other view could be.
    auto* probe = new PointerCountingView;
    // Setting a parent hides a widget, so the probe needs its own show() afterwards. The parent
    // also takes ownership, so the test doesn't delete it.
    probe->setParent(&shown.projectionContentView());
    probe->setGeometry(view.geometry());
    probe->show();
    probe->raise();
    // Each event is sent straight to its receiver, so a count stays empty only if the event is
    // stopped before that receiver's event() runs. The probe joined after projecting began, so it
    // also covers views that weren't there when the window was shown.
    for (const auto& each : cases) {
        for (QWidget* at : { static_cast<QWidget*>(&view), static_cast<QWidget*>(probe), static_cast<QWidget*>(&shown) }) {
            SCOPED_TRACE(std::string(each.name) + (at == &view ? " on the view" : at == probe ? " on the content"
                                                                                              : " on the window"));
            view.seen.clear();
            probe->seen.clear();
            each.send(*at);
            EXPECT_TRUE(view.seen.empty()) << view.seen.size() << " reached the projected view";
            EXPECT_TRUE(probe->seen.empty()) << probe->seen.size() << " reached the content";
        }
    }
    // The log spans the whole loop, so a single click or double click forwarded to the player by
    // one of the cases would show here.
    const auto& log = window.recording.log;
    for (const char* reachedPlayer : { "videoClicks.begin", "videoClicks.doubleClick" })
        EXPECT_EQ(std::count(log.begin(), log.end(), reachedPlayer), 0) << reachedPlayer;
    QMouseEvent move(QEvent::MouseMove, middle + QPoint(5, 5), view.mapToGlobal(middle + QPoint(5, 5)), Qt::NoButton,
        Qt::NoButton, {});
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.seen, std::vector<QEvent::Type> { QEvent::MouseMove }) << "a move passes";
}

} // namespace
} // namespace orvan::test
