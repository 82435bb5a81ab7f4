// The empty player window on a real X server: what its chrome looks like
// on screen (pixels read back from the screen) and what its pointer input
// does to it.
#include "MainLoop.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "ScreenPointer.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/ChromeBackgroundViews.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvan {
namespace {

using test::runMainUntil;

// Keeps the event loop turning for the whole time, in slices of at most 10 ms, so that paints,
// timers and X events are handled while the test waits. It has no condition to end early;
// runMainUntil is for that.
void runFor(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class EmptyPlayerWindow : public ::testing::Test {
protected:
    EmptyPlayerWindow()
    {
        window.setWindowTitle(QStringLiteral("A film with a rather long name.mp4"));
        window.setGeometry(300, 200, 640, 360);
        window.show();
        // A constructor cannot use ASSERT, which returns from the function, so a window that is
        // not exposed is recorded as a failure and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The native window handle exists only once the window has been shown, which is why the
        // pointer is created last and held in an optional.
        pointer.emplace(*window.windowHandle());
    }

    // What the screen shows of the window, as the X server has it.
    QImage onScreen()
    {
        runFor(100);
        // Window id 0 stands for the whole screen, so the rectangle is in screen coordinates. The
        // image then starts at the window's corner, and the tests read its pixels in window
        // coordinates.
        return window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    }
    QPoint global(QPoint local) { return window.mapToGlobal(local); }
    // Waits for the X server to confirm where the window is.
    bool settlesAt(QPoint position)
    {
        // The widget and its native window each keep a position; waiting for both to agree keeps
        // the next drag from being aimed at a stale place.
        return runMainUntil([&] { return window.pos() == position && window.windowHandle()->position() == position; }, 5);
    }

    PlayerWindow window;
    // Declared after the window, so it is destroyed before the window it was made for.
    std::optional<test::ScreenPointer> pointer;
};

TEST_F(EmptyPlayerWindow, DragsOnTheVideoAndTheStripMoveItByThePointersTravel)
{
    const QPoint start = window.pos();
    pointer->drag(global({ 320, 200 }), { 41, 23 });
    ASSERT_TRUE(settlesAt(start + QPoint(41, 23))) << "moved to " << window.pos().x() << "," << window.pos().y();
    pointer->pause();
    // The point is mapped again after the first move, so it lies on the strip where the window is
    // now. The travels add up from the start: 41 - 60 = -19 and 23 + 35 = 58.
    pointer->drag(global({ 150, 14 }), { -60, 35 });
    EXPECT_TRUE(settlesAt(start + QPoint(-19, 58))) << "moved to " << window.pos().x() << "," << window.pos().y();
}

TEST_F(EmptyPlayerWindow, ShowsItsTitleInWhiteOverBlack)
{
    const QImage image = onScreen();
    const QRect title = window.titleStrip().titleRect();
    QRect white;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Uniting the single-pixel rectangles gives the bounding box of the white text. The
            // threshold leaves out the darker, smoothed edges of the letters.
            if (qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250)
                white |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(white.isEmpty()) << "the title is drawn in white";
    EXPECT_GT(white.width(), 150) << "the whole title";
    EXPECT_NEAR(white.center().x(), 320, 4) << "centred on the window";
    EXPECT_NEAR(white.center().y(), 14, 3) << "in the middle of the strip";
    EXPECT_EQ(image.pixelColor(320, 200), QColor(Qt::black)) << "the window is black";
    EXPECT_EQ(image.pixelColor(20, 14), QColor(Qt::black)) << "the strip's left end is kept free";
    // With the variable set to a path, the grabbed picture is also saved there for looking at.
    if (const char* shot = std::getenv("ORVAN_EMPTY_WINDOW_SHOT"))
        image.save(QString::fromLocal8Bit(shot));
}

TEST_F(EmptyPlayerWindow, TheShutterFadesToItsGreyAndTheBackdropDarkensTheTop)
{
    // A white sheet over the black window makes the backdrop's darkening readable as a grey level.
    // Children added to a window already shown stay hidden until they are shown themselves; their
    // parent deletes them.
    auto* white = new QWidget(&window.rootView());
    white->setAutoFillBackground(true);
    white->setPalette(QPalette(Qt::white));
    white->setGeometry(window.rootView().rect());
    white->show();
    // Created after the white sheet, so it is stacked above it.
    auto* backdrop = new TitlebarBackgroundView(&window.rootView());
    backdrop->setGeometry(0, 0, window.width(), window.titleBarHeight());
    backdrop->show();
    // The title is centred on x = 320, the column read below, so its text has to go.
    window.setWindowTitle(QString());
    const QImage backed = onScreen();
    const int top = qRed(backed.pixel(320, 0));
    // About a tenth darker than white: 255 * 0.9 = 229.5, which may round either way.
    EXPECT_GE(top, 229);
    EXPECT_LE(top, 230);
    EXPECT_EQ(qRed(backed.pixel(320, window.titleBarHeight() - 1)), 255);
    EXPECT_EQ(qRed(backed.pixel(320, window.titleBarHeight())), 255) << "the backdrop ends with the strip";

    auto* shutter = new PrivacyShutterView(MainThreadScheduler::shared(), window.frameClock(), &window.rootView());
    shutter->setGeometry(window.rootView().rect());
    shutter->setActive(true, true);
    runFor(200);
    const QImage shut = onScreen();
    const QColor centre = shut.pixelColor(320, 200);
    // The sheet below is white, so a shutter that is not fully opaque shows up here: at 99 percent
    // the level would be about 31 * 0.99 + 255 * 0.01 = 33, outside the tolerance.
    EXPECT_NEAR(centre.red(), 31, 1);
    EXPECT_NEAR(centre.green(), 31, 1);
    EXPECT_NEAR(centre.blue(), 31, 1);
}

TEST_F(EmptyPlayerWindow, EachButtonDoesItsWork)
{
    int zooms = 0;
    window.onZoomRequested = [&] { ++zooms; };
    TitleStrip& strip = window.titleStrip();
    const auto centreOf = [](QWidget& button) { return button.mapToGlobal(button.rect().center()); };

    window.setZoomEnabled(false);
    pointer->click(centreOf(strip.zoomButton()));
    // Sets the button's click apart from the two on the strip, which follow each other directly to
    // make a double click.
    pointer->pause();
    pointer->click(global({ 200, 14 }));
    pointer->click(global({ 200, 14 }));
    EXPECT_EQ(zooms, 0) << "zooming is off";
    window.setZoomEnabled(true);
    pointer->pause();
    pointer->click(centreOf(strip.zoomButton()));
    EXPECT_EQ(zooms, 1);
    pointer->pause();
    pointer->click(global({ 200, 14 }));
    pointer->click(global({ 200, 14 }));
    EXPECT_EQ(zooms, 2) << "a double click on the strip zooms too";

    pointer->pause();
    pointer->click(centreOf(strip.minimiseButton()));
    EXPECT_TRUE(runMainUntil([&] { return window.isMinimized(); }, 5)) << "minimised";
    // The window has to be back on screen before its close button can be clicked.
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    pointer->pause();
    // Closing comes last because it takes away the window the other clicks need.
    pointer->click(centreOf(strip.closeButton()));
    EXPECT_TRUE(runMainUntil([&] { return !window.isVisible(); }, 5)) << "closed";
}

} // namespace
} // namespace orvan
