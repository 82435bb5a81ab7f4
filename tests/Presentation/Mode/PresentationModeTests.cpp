// The player's own full-screen presentation on two offscreen screens: what
// entering and leaving do to the window, what new media does meanwhile,
// how a size command or a screen change leaves or refits it, and the edge
// rules that count the screen's sides as outside the player.
#include "GeometryFixture.hpp"

#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"

#include <QApplication>
#include <QKeyEvent>

namespace orvan {
namespace {

// Drives the presentation through the controller, as the program does, on the geometry fixture's
// screens A and B. The tests compare window frames, window flags and the geometry coordinator's
// memory before, during and after the presentation.
class PresentationMode : public test::GeometryFixture {
protected:
    PlayerPresentationCoordinating& presentation() const { return controller->presentation(); }
    bool isPresented() const { return geometry().isPresentationMode(); }
    std::optional<std::string> defaultText() const
    {
        // Turns the text into a std::string and keeps its absence apart from an empty text, so the
        // tests can compare it with a literal or with std::nullopt.
        const auto text = controller->statusDisplayView().defaultText();
        return text ? std::optional(text->toStdString()) : std::nullopt;
    }
};

TEST_F(PresentationMode, EnteringCoversTheWholeScreenBorderlessAndLeavingGivesEverythingBack)
{
    open(video("clip.mp4", 1280, 720));
    const QRect windowed = frame();
    // The video opens at its own size, centred on A's 1440×875: (1440 − 1280) / 2 = 80 across, and
    // (875 − 720) / 2 = 77.5, rounded to 78, down.
    ASSERT_EQ(windowed, QRect(80, 78, 1280, 720));
    ASSERT_TRUE(window().titleStrip().isVisibleTo(&window()));

    presentation().toggleFullScreen();
    EXPECT_TRUE(isPresented());
    EXPECT_EQ(frame(), screenA().geometry());
    EXPECT_TRUE(window().isBorderless());
    EXPECT_FALSE(window().titleStrip().isVisibleTo(&window()));
    EXPECT_TRUE(window().windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_FALSE(window().resizeHandles().rule().enabled);
    // The frame to return to is kept apart from the window's current one, which now covers the
    // screen. Leaving puts exactly this frame back.
    EXPECT_EQ(geometry().restoredWindowFrame(), QRectF(windowed));
    // While the title strip is hidden the status line falls back to the file's name. In a window
    // it has no such default text.
    EXPECT_EQ(defaultText(), "clip.mp4");

    presentation().toggleFullScreen();
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(frame(), windowed);
    EXPECT_FALSE(window().isBorderless());
    EXPECT_TRUE(window().titleStrip().isVisibleTo(&window())) << "the controls show, so does the chrome";
    EXPECT_FALSE(window().windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(geometry().resizeMode(), (PlayerResizeMode { PlayerResizeMode::Kind::video, QSizeF(1280, 720) }));
    EXPECT_EQ(defaultText(), std::nullopt);
}

// The command is refused without media and for sound, and the zoom button is disabled in the same
// cases, so the title strip does not offer what the command would ignore.
TEST_F(PresentationMode, OnlyVideoIsPresented)
{
    presentation().toggleFullScreen();
    EXPECT_FALSE(isPresented()) << "no media";
    EXPECT_FALSE(window().titleStrip().isZoomEnabled());
    open(audio("tone.m4a"));
    presentation().toggleFullScreen();
    EXPECT_FALSE(isPresented()) << "sound";
    EXPECT_FALSE(window().titleStrip().isZoomEnabled());
    open(video("clip.mp4", 1280, 720));
    EXPECT_TRUE(window().titleStrip().isZoomEnabled());
}

// The zoom button, the video's request (its double click) and Escape.
TEST_F(PresentationMode, TheZoomButtonAndTheVideosRequestToggleItAndEscapeLeavesIt)
{
    open(video("clip.mp4", 1280, 720));
    // The callbacks are called directly, standing in for a click on the button and a double click
    // on the video.
    window().onZoomRequested();
    EXPECT_TRUE(isPresented());
    controller->rootView().onToggleFullScreen();
    EXPECT_FALSE(isPresented());
    controller->rootView().onToggleFullScreen();
    ASSERT_TRUE(isPresented());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the result can be checked at once.
    QApplication::sendEvent(&controller->rootView(), &escape);
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 720));
}

TEST_F(PresentationMode, SoundReplacingTheVideoLeavesIt)
{
    open(video("clip.mp4", 1280, 720));
    presentation().toggleFullScreen();
    // The new strip is built from the windowed frame, not from the screen. It keeps the corner
    // (80, 78) and the width of 1280, and only its height becomes 120.
    open(audio("tone.m4a"));
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(geometry().resizeMode().kind, PlayerResizeMode::Kind::audio);
    // Back in its windowed frame, and a strip there.
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 120));
    EXPECT_FALSE(window().isBorderless());
}

TEST_F(PresentationMode, AnIncomingVideoChangesOnlyTheFrameToReturnToAndTheHeightCue)
{
    window().setGeometry(100, 100, 960, 540);
    // A height of 540 is asked for replacements. A 1920×1080 video at that height is 960 wide,
    // which is the frame the window already has, so opening it moves nothing.
    geometry().setReplacementVideoHeight(540);
    open(video("wide.mp4", 1920, 1080));
    ASSERT_EQ(frame(), QRect(100, 100, 960, 540));
    presentation().toggleFullScreen();

    // At the kept height of 540 a 4:3 video is 720 wide. The old frame's centre is at 100 + 480 =
    // 580, so the new left edge is 580 − 360 = 220, with the top still at 100.
    open(video("square.mp4", 640, 480));
    EXPECT_TRUE(isPresented());
    EXPECT_EQ(frame(), screenA().geometry());
    // Top edge and centre of the old windowed frame.
    EXPECT_EQ(geometry().restoredWindowFrame(), QRectF(220, 100, 720, 540));
    EXPECT_EQ(geometry().videoHeightCue(), 540);
    // Both heights must still be the windowed 540. Taking the height of the covered screen would
    // make the next windowed video far too large.
    EXPECT_EQ(geometry().currentReplacementVideoHeight(), 540);

    presentation().toggleFullScreen();
    EXPECT_EQ(frame(), QRect(220, 100, 720, 540));
    EXPECT_EQ(geometry().resizeMode(), (PlayerResizeMode { PlayerResizeMode::Kind::video, QSizeF(640, 480) }));
}

TEST_F(PresentationMode, NothingIsSavedWhileIn)
{
    open(video("clip.mp4", 1280, 720));
    presentation().toggleFullScreen();
    // Neither an explicit save nor the end of a live resize may store the frame that covers the
    // screen, or it could come back later as the windowed frame.
    geometry().saveWindowGeometry();
    geometry().liveResizeEnded();
    EXPECT_EQ(store->windowFrame({ QRectF(screenA().availableGeometry()) }), std::nullopt);
}

// Moved to B meanwhile, the window still measures against A's visible
// frame as it was on entry; the command sets the frame, the old one is
// not put back first.
TEST_F(PresentationMode, ASizeCommandLeavesFirstAndMeasuresAgainstTheFrameCapturedOnEntry)
{
    open(video("hd.mp4", 1920, 1080));
    presentation().toggleFullScreen();
    window().setGeometry(screenB().geometry());
    // Half of 1920×1080 is 960×540. Centred on A that gives (1440 − 960) / 2 = 240 and (875 − 540)
    // / 2 = 167.5, rounded to 168. The new frame is saved too, as the presentation is over by
    // then.
    geometry().resizeVideo(0.5, true);
    EXPECT_FALSE(isPresented());
    EXPECT_FALSE(window().isBorderless());
    EXPECT_FALSE(window().windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(frame(), QRect(240, 168, 960, 540));
    EXPECT_EQ(store->windowFrame({ QRectF(screenA().availableGeometry()) }), QRectF(240, 168, 960, 540));
}

TEST_F(PresentationMode, FollowsItsScreen)
{
    open(video("clip.mp4", 1280, 720));
    presentation().toggleFullScreen();
    // As the window manager leaves a window moved to the other screen.
    window().setGeometry(1500, 100, 1280, 720);
    // The window now lies on B with a windowed size, and the call stretches it over B. The frame
    // to return to is untouched, so leaving goes back to A.
    presentation().fitToCurrentScreen();
    EXPECT_EQ(frame(), screenB().geometry());
    presentation().toggleFullScreen();
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 720));
    presentation().fitToCurrentScreen();
    EXPECT_EQ(frame(), QRect(80, 78, 1280, 720)) << "windowed, nothing";
}

TEST_F(PresentationMode, ClosingMediaLeavesItForAFreeWindowWithItsChrome)
{
    open(video("clip.mp4", 1280, 720));
    const QRect windowed = frame();
    presentation().toggleFullScreen();
    // Closing has to end the presentation and also clear what the video had set: its size, the
    // sized mark and the fixed ratio. The windowed frame is the one thing that stays.
    controller->closeMedia(false, std::nullopt);
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(frame(), windowed) << "the windowed frame, not the screen's";
    EXPECT_FALSE(controller->hasSizedCurrentFile());
    EXPECT_EQ(geometry().currentVideoSize(), std::nullopt);
    EXPECT_FALSE(geometry().emptyWindowHeightIsAudioDerived());
    EXPECT_EQ(geometry().resizeMode().kind, PlayerResizeMode::Kind::free);
    EXPECT_FALSE(window().isBorderless());
    EXPECT_TRUE(window().titleStrip().isVisibleTo(&window()));
    EXPECT_FALSE(window().windowState().testFlag(Qt::WindowFullScreen));
}

// Edges of 1 point, a top band of 1 and the strip's 60 at the bottom, on
// A's frame of 1440×875 (y down).
TEST_F(PresentationMode, TheScreensSideEdgesCountAsOutsideBetweenTheBands)
{
    open(video("clip.mp4", 1280, 720));
    const QWidget& shown = window();
    // In a window only the frame counts. It starts at x = 80, so 80 is inside and 79 is outside,
    // with no edge rule applied.
    EXPECT_TRUE(presentation().pointerIsEffectivelyInsidePlayer(QPointF(80, 400), shown)) << "windowed: its frame";
    EXPECT_FALSE(presentation().pointerIsEffectivelyInsidePlayer(QPointF(79, 400), shown));
    presentation().toggleFullScreen();
    struct Case {
        QPointF point;
        bool inside;
    };
    // The cases come in pairs on both sides of each limit. At mid-height x = 1 is out and 1.5 is
    // in, and on the right 1439 is out and 1438.5 is in. At x = 0 the side edge stops counting
    // from y = 815 down and from y = 1 up, so the strip and the top band can be reached there.
    const std::vector<Case> cases {
        { { 1, 400 }, false },
        { { 1.5, 400 }, true },
        { { 1439, 400 }, false },
        { { 1438.5, 400 }, true },
        { { 0, 875 - 60 }, true },
        { { 0, 875 - 60.5 }, false },
        { { 1439, 875 - 60 }, true },
        { { 0, 1 }, true },
        { { 0, 1.5 }, false },
        { { 1439.5, 1 }, true },
        { { 720, 400 }, true },
        { { 1440, 400 }, false },
        { { -1, 400 }, false },
    };
    for (const auto& [point, inside] : cases)
        EXPECT_EQ(presentation().pointerIsEffectivelyInsidePlayer(point, shown), inside) << point.x() << ", " << point.y();
}

} // namespace
} // namespace orvan
