// The projection window on the X server with the real engine and OpenGL:
// it shows what the main view shows, and a real click on it reaches
// nothing. The X server has one screen, so the window is projected onto
// it directly, over the player window.
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Presentation/Projection/ProjectionContentView.hpp"
#include "Presentation/Projection/ProjectionWindow.hpp"
#include "StripEngineFixture.hpp"
#include "TraceCapture.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QApplication>

namespace orvan::test {
namespace {

// A widget that counts the button events reaching it. The video view lets
// the mouse through to its parent, so a probe put over it, inside the
// projection's content, shows what a click would reach there.
class ButtonProbe final : public QWidget {
public:
    using QWidget::QWidget;
    int buttons = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            ++buttons;
        return QWidget::event(event);
    }
};

// A real click at a point of the X screen, as a user's pointer gives it.
bool clickOnScreen(const QPoint& at)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (available) {
        XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return available;
}

class ProjectionOnEngine : public StripEngineFixture {
protected:
    void open()
    {
        openWindow(QRect(40, 40, 640, 520), true);
        player->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    void TearDown() override
    {
        projected.reset();
        StripEngineFixture::TearDown();
    }

    // The frame code of a view's own picture, letterboxed in it.
    static int codeOf(MPVRenderView& shown)
    {
        const QImage drawn = shown.grabFramebuffer();
        return drawnFrameCode(drawn, picture(drawn));
    }

    std::unique_ptr<ProjectionWindow> projected;
};

TEST_F(ProjectionOnEngine, ShowsTheMainViewsFrameAndSwallowsARealClick)
{
    TraceCapture trace;
    open();
    openPaused(1, 25);
    controller->setPaused(false);
    ASSERT_TRUE(runMainUntil([&] { return controller->userFacingPlaybackState() == UserFacingPlaybackState::playing; }, 20));

    const auto screens = Displays::shared().list();
    ASSERT_EQ(screens.size(), 1u);
    projected = std::make_unique<ProjectionWindow>(*projectionView,
        player->volumeCoordinator().projectionIndicatorView(), MainThreadScheduler::shared());
    projected->project(screens.front());
    controller->setProjectionRenderingEnabled(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(projected.get()));
    const auto& geometry = screens.front().geometry;
    EXPECT_EQ(projected->geometry(), QRect(geometry.x, geometry.y, geometry.width, geometry.height));
    ASSERT_TRUE(runMainUntil([&] { return projectionView->hasDrawnFrame(); }, 10));

    // Playing, both draw the newest published frame. A grab takes a while
    // on a loaded machine, so the projection's reading is bracketed by two
    // of the main view's: it shows a frame between them, give or take the
    // one published mid-grab.
    std::vector<int> shown;
    for (int sample = 0; sample < 5; ++sample) {
        SCOPED_TRACE(sample);
        const int before = codeOf(*view);
        const int projection = codeOf(*projectionView);
        const int after = codeOf(*view);
        EXPECT_GE(projection, before - 1) << "main " << before << "–" << after << ", projection " << projection;
        EXPECT_LE(projection, after + 1) << "main " << before << "–" << after << ", projection " << projection;
        shown.push_back(before);
        runFor(0.15);
    }
    EXPECT_GT(shown.back(), shown.front()) << "the clip played on";

    // A click in the middle of the screen, where the player window lies
    // beneath the projection.
    const QPoint at = window().geometry().center();
    auto* probe = new ButtonProbe(&projected->projectionContentView());
    probe->setGeometry(QRect(at - QPoint(50, 50), QSize(100, 100)));
    probe->show();
    probe->raise();
    runFor(0.2);
    ASSERT_TRUE(clickOnScreen(at));
    runFor(0.5);
    EXPECT_EQ(probe->buttons, 0) << "the click reached the projection's content";
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_EQ(QApplication::activeWindow(), &window()) << "the player lost the keyboard";
    EXPECT_FALSE(projected->isActiveWindow());

    projected->stopProjecting();
    controller->setProjectionRenderingEnabled(false);
    runFor(0.1);
    EXPECT_FALSE(projected->isVisible());
    EXPECT_FALSE(projected->targetDisplayID());

    pauseAndSettle();
    const auto file = trace.file();
    trace.stop();
    std::string report;
    EXPECT_TRUE(traceIsClean(file, report)) << report;
}

} // namespace
} // namespace orvan::test
