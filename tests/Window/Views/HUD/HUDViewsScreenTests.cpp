// The heads-up views in a real window on the X server, over black: pixels
// read back from the screen, and clicks through the root view.
#include "MainLoop.hpp"
#include "PaintCounter.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "ScreenPointer.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace orvan {
namespace {

using test::runMainUntil;

// Waits in real time while events keep being handled. A plain sleep would hold up the paints,
// timers and clicks that the tests wait for.
void runFor(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

using test::PaintCounter;

class HUDOnScreen : public ::testing::Test {
protected:
    HUDOnScreen()
    {
        window.setGeometry(200, 120, 800, 600);
        window.rootView().onVideoClickPlayback = [this] { ++videoClicks; };
        indicator = new VolumeIndicatorView(MainThreadScheduler::shared(), window.frameClock(), &window.rootView());
        status = new StatusDisplayView(MainThreadScheduler::shared(), window.frameClock(), &window.rootView());
        status->setGeometry(0, 540, 800, 60);
        indicator->installEventFilter(&indicatorPaints);
        status->installEventFilter(&statusPaints);
        window.show();
        // An ASSERT cannot be used in a constructor, as it returns from the function; a failure
        // here is recorded and the set-up goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // In an 800×600 root this puts the indicator 10 from the right edge and halfway down,
        // which the pixel positions in the tests rely on.
        indicator->layout(window.rootView().rect());
        indicator->show();
        // The native window handle exists once the window has been shown, so the pointer cannot be
        // made earlier.
        pointer.emplace(*window.windowHandle());
    }

    // What the screen shows of the window, as the X server has it, once the
    // view has painted again; saved as issue-53-<name>.png in the folder
    // ORVAN_HUD_SHOTS names, if any.
    QImage onScreen(const char* name, PaintCounter& paints)
    {
        // The count is taken after the caller's change, so a paint from before it is not mistaken
        // for the new picture. If none follows within 5 s, the check fails with the shot's name.
        const int before = paints.count;
        EXPECT_TRUE(runMainUntil([&] { return paints.count > before; }, 5)) << name;
        runFor(100);
        // Window 0 is the whole screen, hence the window's own position as the corner. The tests
        // then read the shot in window coordinates, which holds at a pixel ratio of 1.
        QImage shot = window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
        if (const char* folder = std::getenv("ORVAN_HUD_SHOTS"))
            shot.save(QStringLiteral("%1/issue-53-%2.png").arg(QString::fromLocal8Bit(folder), QLatin1String(name)));
        return shot;
    }
    QImage indicatorAt(double volume, bool muted, const char* name)
    {
        indicator->setVolume(volume);
        indicator->setMuted(muted);
        return onScreen(name, indicatorPaints);
    }
    // The scene is white on black, so one channel stands for the brightness.
    static int grey(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

    int videoClicks = 0;
    // The counters come before the window so that they are destroyed after it and after the views
    // they are installed on.
    PaintCounter indicatorPaints;
    PaintCounter statusPaints;
    PlayerWindow window;
    // The views belong to the root view, their parent, and go with the window.
    VolumeIndicatorView* indicator;
    StatusDisplayView* status;
    std::optional<test::ScreenPointer> pointer;
};

// The gauge's middle column, the indicator resting at (730, 250, 60, 100).
constexpr int gaugeColumn = 787;

TEST_F(HUDOnScreen, TheGaugeFillsFromTheBottomAndAMutedOneIsEmptyAndStruckThrough)
{
    // All rows and columns below are fixed numbers for this frame, so nothing further makes sense
    // if it lies elsewhere.
    ASSERT_EQ(indicator->geometry(), QRect(730, 250, 60, 100));
    runFor(100);
    const QImage empty = indicatorAt(0, false, "volume-0");
    const QImage half = indicatorAt(50, false, "volume-50");
    const QImage full = indicatorAt(100, false, "volume-100");
    const QImage muted = indicatorAt(50, true, "volume-50-muted");

    // The ends of the level are round: its first and last rows are not
    // quite covered at the middle column.
    for (int row = 301; row <= 348; ++row) {
        // At 50 the lower half of rows 250 to 349 is filled, that is 300 to 349, and the two end
        // rows are checked more loosely.
        EXPECT_EQ(grey(half, gaugeColumn, row), 255) << row;
        EXPECT_EQ(grey(full, gaugeColumn, row), 255) << row;
    }
    for (int row : { 300, 349 })
        EXPECT_GE(grey(half, gaugeColumn, row), 240) << row;
    for (int row = 251; row <= 298; ++row) {
        // The unfilled part is 51, a fifth of full white. The empty gauge is read 50 rows lower,
        // where the half-full one is white.
        EXPECT_NEAR(grey(half, gaugeColumn, row), 51, 2) << row;
        EXPECT_NEAR(grey(empty, gaugeColumn, row + 50), 51, 2) << row;
        EXPECT_EQ(grey(full, gaugeColumn, row), 255) << row;
    }
    // Muting takes the level away altogether, although the volume is still 50.
    for (int row = 250; row < 350; ++row)
        EXPECT_LT(grey(muted, gaugeColumn, row), 255) << row;
    EXPECT_EQ(grey(half, gaugeColumn, 245), 0) << "nothing above the frame";

    // The label rides with the level: at 0 % at the bottom of the frame, at
    // 100 % at its top, its right edge 9 px left of the gauge.
    const auto whiteRows = [](const QImage& image) {
        // Finds the first and last row with near-white pixels in the label's columns. With no
        // label both stay -1, which the lower bounds below catch.
        int top = -1;
        int bottom = -1;
        for (int row = 240; row < 360; ++row)
            for (int x = 730; x < 776; ++x)
                if (grey(image, x, row) >= 250) {
                    top = top < 0 ? row : top;
                    bottom = row;
                }
        return std::pair(top, bottom);
    };
    EXPECT_GE(whiteRows(empty).first, 332);
    EXPECT_LE(whiteRows(empty).second, 349);
    EXPECT_GE(whiteRows(full).first, 250);
    EXPECT_LE(whiteRows(full).second, 268);
    for (int row = 240; row < 360; ++row)
        for (int x = 777; x < 785; ++x)
            EXPECT_LT(grey(half, x, row), 200) << x << "," << row << ": between the label and the gauge";

    // Muted and unmuted labels differ only by a horizontal stroke across
    // the text (and where its shadow darkens the letters' edges).
    const auto solidRow = [](const QImage& image) {
        // A row counts as solid when at least 25 of its 46 pixels are bright. Letters alone do not
        // reach that, as the unmuted label shows, but the stroke does.
        for (int row = 291; row < 310; ++row) {
            int white = 0;
            for (int x = 730; x < 776; ++x)
                white += grey(image, x, row) >= 200;
            if (white >= 25)
                return row;
        }
        return -1;
    };
    EXPECT_EQ(solidRow(half), -1);
    const int stroke = solidRow(muted);
    // The next loop leaves out the rows around the stroke, so it needs a real row and not the -1
    // of a failed search.
    ASSERT_GE(stroke, 291) << "the muted label is struck through";
    for (int row = 285; row < 315; ++row)
        for (int x = 725; x < 780; ++x) {
            // Four rows on either side are left out for the stroke and its shadow; elsewhere a
            // difference of up to 8 is allowed.
            if (std::abs(row - stroke) <= 4)
                continue;
            EXPECT_LE(std::abs(grey(half, x, row) - grey(muted, x, row)), 8) << x << "," << row;
        }
}

TEST_F(HUDOnScreen, TheStatusLineShowsItsSymbolAndTextAndNothingBeyond)
{
    runFor(100);
    status->showTemporary(QStringLiteral("Audio"), QStringLiteral("waveform"));
    const QImage shot = onScreen("status-audio", statusPaints);
    const double textWidth
        = HUDFeedbackText::drawnWidth(HUDFeedbackText::make(QStringLiteral("Audio"), QStringLiteral("waveform")));
    // The text begins at 10, and its measured width, rounded up, gives the column where the
    // drawing has to end.
    const int right = 10 + static_cast<int>(std::ceil(textWidth));
    const auto whiteIn = [&](int left, int end) {
        int count = 0;
        for (int y = 568; y < 588; ++y)
            for (int x = left; x < end; ++x)
                count += grey(shot, x, y) >= 200;
        return count;
    };
    // The symbol is looked for in columns 10 to 23 and the text from 28 on, so one cannot stand in
    // for the other.
    EXPECT_GT(whiteIn(10, 24), 12) << "the waveform";
    EXPECT_GT(whiteIn(28, right), 40) << "the text";
    int beyond = 0;
    for (int y = 560; y < 600; ++y)
        for (int x = right + 4; x < 400; ++x)
            beyond = std::max(beyond, grey(shot, x, y));
    EXPECT_EQ(beyond, 0);
}

TEST_F(HUDOnScreen, TheIndicatorsGaugeTakesAClickAndItsEmptyPartLetsItThrough)
{
    indicator->setVolume(50);
    runFor(50);
    // This point is inside the indicator's frame, but at 50 the label sits near the middle, so the
    // corner is empty and the click reaches the video.
    pointer->click(window.mapToGlobal(QPoint(735, 260)));
    runFor(50);
    EXPECT_EQ(videoClicks, 1) << "the transparent part of the frame";
    pointer->pause();
    // The count stays at 1 because the gauge keeps the click for itself.
    pointer->click(window.mapToGlobal(QPoint(gaugeColumn, 320)));
    runFor(50);
    EXPECT_EQ(videoClicks, 1) << "the gauge";
    pointer->pause();
    // Column 780 lies in the gap of 9 pixels between label and gauge, which lets clicks through
    // like the corner.
    pointer->click(window.mapToGlobal(QPoint(780, 300)));
    runFor(50);
    EXPECT_EQ(videoClicks, 2) << "between the label and the gauge";
}

} // namespace
} // namespace orvan
