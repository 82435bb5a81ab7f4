// The window's geometry on two offscreen screens: each file sized once (at
// its natural size, or at a kept height in its own shape), sound as a
// strip, frames restored onto the screen they mostly lie on, and the size
// commands' titles and availability.
#include "GeometryFixture.hpp"

#include "Window/Chrome/PlayerWindow.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using Geometry = test::GeometryFixture;

// Drags a handle of the window by the travel, as the pointer does.
void dragHandle(PlayerWindow& window, ResizeEdge edge, QPointF travel)
{
    QWidget& handle = window.resizeHandles().handle(edge);
    // Taken once, before anything moves, so that the travel is measured from a fixed point on the
    // screen.
    const QPointF grab = handle.mapToGlobal(QPointF(handle.rect().center()));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
        // The handle moves with the window's edge during the drag, so its local position is worked
        // out anew for each event while the global one stays true.
        QMouseEvent event(type, handle.mapFromGlobal(global), global, button, held, Qt::NoModifier);
        // Delivered synchronously, so the caller can check the window's frame as soon as the drag
        // returns.
        QApplication::sendEvent(&handle, &event);
    };
    // As Qt reports a drag: the press counts its own button as held, a move names no button, and
    // the release no longer holds any.
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grab + travel, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + travel, Qt::LeftButton, Qt::NoButton);
}

TEST_F(Geometry, TheScreensAreTheConfiguredOnes)
{
    EXPECT_EQ(screenA().geometry(), QRect(0, 0, 1440, 875));
    // Nothing is reserved for panels, so the sums in the tests below can use the full 1440 by 875.
    EXPECT_EQ(screenA().availableGeometry(), QRect(0, 0, 1440, 875));
    EXPECT_EQ(screenB().geometry(), QRect(1440, 0, 1920, 1080));
    EXPECT_EQ(screenB().devicePixelRatio(), 2);
}

TEST_F(Geometry, AVideoIsSizedOnceForEachFileNotForEachOfItsStates)
{
    // Centring gives x = (1440 - 1280) / 2 = 80 and y = (875 - 720) / 2 = 77.5, rounded to 78.
    open(video("a.mp4", 1280, 720));
    // Natural size, centred in A's visible frame.
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 720));
    EXPECT_TRUE(controller->hasSizedCurrentFile());
    EXPECT_EQ(geometry().resizeMode(), (PlayerResizeMode { PlayerResizeMode::Kind::video, QSizeF(1280, 720) }));
    EXPECT_EQ(geometry().videoHeightCue(), 720);

    // Moved and shrunk by hand, so that a second sizing would be noticed.
    window().setGeometry(10, 20, 640, 360);
    publish(video("a.mp4", 1280, 720));
    EXPECT_EQ(frame(), QRect(10, 20, 640, 360)) << "the same size again moves nothing";

    // Unlike publish, open first clears the remembered size and the sized mark, so even an equal
    // size counts as new.
    open(video("b.mp4", 1280, 720));
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 720)) << "a new file of the same size is sized";

    // The file is already marked as sized, but its size differs from the remembered one, and that
    // alone sizes the window again.
    publish(video("b.mp4", 640, 480));
    EXPECT_EQ(frame().size(), QSize(640, 480)) << "a size that changes while it plays";
}

TEST_F(Geometry, AKeptHeightTakesTheNewShapeKeepingTheTopEdgeAndCentre)
{
    // Kept from a window 540 high; this one is 450 high, centred on x = 500.
    window().setGeometry(100, 50, 800, 450);
    // The 4:3 video becomes 540 × 4 / 3 = 720 wide. Half of that left of the centre at 500 gives x
    // = 140, and the top stays at 50.
    geometry().setReplacementVideoHeight(540);
    open(video("square.mp4", 640, 480));
    EXPECT_EQ(frame(), QRect(140, 50, 720, 540));
    EXPECT_EQ(geometry().videoHeightCue(), 540);
}

TEST_F(Geometry, ALargeVideoTakesNinetyPercentOfTheVisibleFrameCentred)
{
    // Ninety percent of 1440 is 1296, which in 16:9 is 729 high and within 90% of 875. Centred,
    // that leaves 72 at the sides and 73 above.
    open(video("uhd.mp4", 3840, 2160));
    EXPECT_EQ(frame(), QRect(72, 73, 1296, 729));
    // The edges keep its shape from there, down to its smallest size.
    dragHandle(window(), ResizeEdge::right, QPointF(-1200, 0));
    // The pointer asks for 1296 - 1200 = 96, but the width stops at 240, and 240 × 9 / 16 = 135.
    EXPECT_EQ(frame().size(), QSize(240, 135));
}

TEST_F(Geometry, SoundBecomesAStripOfFixedHeightUnderTheSameTopEdge)
{
    window().setGeometry(100, 50, 960, 540);
    open(audio("tone.m4a"));
    EXPECT_EQ(frame(), QRect(100, 50, 960, 120));
    EXPECT_EQ(geometry().resizeMode().kind, PlayerResizeMode::Kind::audio);
    EXPECT_TRUE(playback->videoView()->isHidden());

    // Deliberately not the strip's height: the file has been sized, so its next state must not
    // restore the 120.
    window().setGeometry(100, 50, 700, 300);
    publish(audio("tone.m4a"));
    EXPECT_EQ(frame(), QRect(100, 50, 700, 300)) << "later states of the file change nothing";

    window().setGeometry(100, 50, 960, 120);
    dragHandle(window(), ResizeEdge::bottomRight, QPointF(100, 80));
    // The 100 points across are added to 960, while the 80 points down are ignored.
    EXPECT_EQ(frame(), QRect(100, 50, 1060, 120)) << "only the width follows the pointer";
    EXPECT_EQ(store->windowFrame({ QRectF(screenA().availableGeometry()) }), QRectF(100, 50, 1060, 120))
        << "saved at the drag's end";
    EXPECT_EQ(geometry().videoHeightCue(), std::nullopt) << "a strip's height is no video's";
}

TEST_F(Geometry, TheHeightDraggedToIsTheNextVideosHeight)
{
    open(video("a.mp4", 1280, 720));
    // The height falls from 720 to 540 and the width follows the shape, 540 × 16 / 9 = 960,
    // although only the bottom edge was dragged.
    dragHandle(window(), ResizeEdge::bottom, QPointF(0, -180));
    EXPECT_EQ(frame().size(), QSize(960, 540));
    EXPECT_EQ(geometry().videoHeightCue(), 540);
    EXPECT_FALSE(geometry().emptyWindowHeightIsAudioDerived());
}

// What an open asks before the file loads: the height its video keeps.
TEST_F(Geometry, AnOpenKeepsTheLastVideosHeightOrTheEmptyWindowsUnlessSoundLeftIt)
{
    window().setGeometry(100, 50, 800, 450);
    EXPECT_EQ(controller->videoHeightReferenceForOpen(true), std::nullopt) << "natural size asked for";
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), 450) << "the empty window's";
    geometry().setEmptyWindowHeightIsAudioDerived(true);
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), std::nullopt) << "a sound file's strip";
    open(video("a.mp4", 1280, 720));
    // Set directly rather than dragged, so the remembered height stays 720, and that one wins over
    // the window's present 450.
    window().setGeometry(100, 50, 800, 450);
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), 720) << "the last video's";
    publish(audio("tone.m4a"));
    // Closing after sound sets the mark that was set by hand above, so a later open does not take
    // the strip's height for a video's.
    controller->closeMedia(false, std::nullopt);
    EXPECT_TRUE(geometry().emptyWindowHeightIsAudioDerived());
}

TEST_F(Geometry, ASavedFrameIsFittedOntoTheScreenItMostlyLiesOn)
{
    // Of its 800 points across, 40 lie on A and 760 on B, so B is chosen. The 10-point margin then
    // puts it at 1440 + 10 and 0 + 10.
    EXPECT_EQ(geometry().fittedRestorationFrame(QRectF(1400, -50, 800, 600)), QRectF(1450, 10, 800, 600));
    // The left edge moves in to 10, and the bottom must end at 875 - 10 = 865, so the top becomes
    // 865 - 600 = 265.
    EXPECT_EQ(geometry().fittedRestorationFrame(QRectF(-300, 400, 800, 600)), QRectF(10, 265, 800, 600));
    EXPECT_EQ(geometry().fittedRestorationFrame(std::string_view("{{1400, -50}, {800, 600}}")),
        QRectF(1450, 10, 800, 600));
}

// Not a frame to put a window in: the window stays where it is.
TEST_F(Geometry, AFrameThatIsNoProperFrameGivesTheCurrentOne)
{
    window().setGeometry(30, 40, 800, 450);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN compares false with both ends of a range, so it needs a case for position and one for
    // size beside the empty, negative, huge and infinite ones.
    for (const QRectF& frame : { QRectF(100, 100, 0, 400), QRectF(100, 100, 800, -1), QRectF(nan, 100, 800, 450),
             QRectF(100, 100, nan, 450), QRectF(100, 100, 1e9, 450), QRectF(infinity, 0, 800, 450) })
        EXPECT_EQ(geometry().fittedRestorationFrame(frame), QRectF(30, 40, 800, 450))
            << frame.x() << " " << frame.y() << " " << frame.width() << " " << frame.height();
    for (const char* text : { "{{100, 100}, {0, 400}}", "{{100, 100}, {nan, 400}}", "{{100, 100}, {1000000000, 400}}",
             "{{100, 100}, {800}}", "100 100 800 450", "" })
        EXPECT_EQ(geometry().fittedRestorationFrame(std::string_view(text)), QRectF(30, 40, 800, 450)) << text;
}

TEST_F(Geometry, TheSizeTitlesFollowTheChoicesOfTheScreen)
{
    open(video("hd.mp4", 1920, 1080));
    MenuItemState half;
    // The call does two things: it writes the title into the item it is given and returns whether
    // the command is available.
    ASSERT_TRUE(geometry().validateForgivingVideoSize(half, VideoSizePolicy::Kind::small, false));
    EXPECT_EQ(half.title, "Half Size (960\u00D7540)");
    MenuItemState actual;
    ASSERT_TRUE(geometry().validateForgivingVideoSize(actual, VideoSizePolicy::Kind::mid, true));
    // The percentage is measured against the natural width: 1183 / 1920 is 0.616, shown as 62%.
    // The exact half above carries none.
    EXPECT_EQ(actual.title, "Mid Size (1183\u00D7666, 62%) and Center");
    EXPECT_EQ(geometry().physicalPixelScale(), 1);
    EXPECT_FALSE(geometry().isVideoScaleAvailable(2)) << "double size exceeds A";
    EXPECT_TRUE(geometry().isVideoScaleAvailable(0.5));

    // On B, whose panel has two pixels for each point.
    window().setGeometry(1600, 100, 960, 540);
    // The scale follows the screen the window is on now; x = 1600 lies beyond B's left edge at
    // 1440.
    const auto scale = geometry().physicalPixelScale();
    ASSERT_EQ(scale, 0.5);
    // At half scale 960 by 540 points cover 1920 by 1080 device pixels, one for each pixel of the
    // video.
    EXPECT_EQ(geometry().videoSizeTitle("Match Physical Pixels", *scale, true, false), "Match Physical Pixels (960\u00D7540, 50%)");
    EXPECT_EQ(geometry().videoSizeTitle("Actual Size", 1, false, true), "Actual Size (1920\u00D71080) and Center");
}

TEST_F(Geometry, TheSizeCommandsKeepTheCentreOrCentreAndStayInsideTheSafeArea)
{
    open(video("hd.mp4", 1920, 1080));
    window().setGeometry(0, 0, 640, 360);
    // Half size is 960 by 540. Around (320, 180) it would start at (-160, -90), off the screen, so
    // both edges are moved in to 10.
    geometry().resizeStrictVideo(0.5, false);
    // Centred on (320, 180), then pulled in by the 10-point margin.
    EXPECT_EQ(frame(), QRect(10, 10, 960, 540));
    EXPECT_EQ(store->windowFrame({ QRectF(screenA().availableGeometry()) }), QRectF(10, 10, 960, 540));
    // Natural size does not fit on A. This command then settles for a smaller size, where
    // resizeStrictVideo leaves the window alone.
    geometry().resizeVideo(1, true);
    EXPECT_EQ(frame(), QRect(128, 105, 1183, 666)) << "the inexact mid size, centred";
    // The margins leave 1440 - 20 = 1420 across, and 1420 × 9 / 16 = 798.75 is rounded to 799.
    geometry().resizeVideoToFitScreen();
    EXPECT_EQ(frame(), QRect(10, 38, 1420, 799));
    geometry().resizeStrictVideo(2, true);
    EXPECT_EQ(frame(), QRect(10, 38, 1420, 799)) << "a strict size that does not fit does nothing";
}

TEST_F(Geometry, NoSizeIsOfferedWhileMediaIsReplaced)
{
    open(video("hd.mp4", 1920, 1080));
    recording.isTransitioning = true;
    MenuItemState item;
    // Set beforehand to show that a refused command leaves the item's title untouched.
    item.title = "Half Size";
    EXPECT_FALSE(geometry().validateForgivingVideoSize(item, VideoSizePolicy::Kind::small, false));
    EXPECT_EQ(item.title, "Half Size");
    EXPECT_FALSE(geometry().isVideoScaleAvailable(0.5));
    EXPECT_FALSE(geometry().canFitVideoToScreen());
    const QRect before = frame();
    geometry().resizeStrictVideo(0.5, true);
    geometry().resizeToPhysicalPixels(true);
    geometry().resizeVideoToFitScreen();
    EXPECT_EQ(frame(), before);
}

TEST_F(Geometry, AnIncomingVideoIsToldTheViewportItWillGet)
{
    // Nothing has been opened: the viewport is worked out from the size alone and matches the
    // frame a video of that size gets once it loads.
    EXPECT_EQ(geometry().incomingVideoViewport(QSizeF(3840, 2160), std::nullopt), QSizeF(1296, 729));
    geometry().setReplacementVideoHeight(540);
    EXPECT_EQ(geometry().incomingVideoViewport(QSizeF(640, 480), std::nullopt), QSizeF(720, 540));
    // A frame to restore takes precedence over the height of 540 still set above. It is 4:3 like
    // the video, so the video fills it.
    EXPECT_EQ(geometry().incomingVideoViewport(QSizeF(640, 480), QRectF(1400, -50, 800, 600)), QSizeF(800, 600));
}

} // namespace
} // namespace orvan
