// The mouse on the control strip as the window system delivers it, in a
// player window on Qt's offscreen platform: what a press means, the scrub by
// device pixel column, the playhead's hover and the input trace. Built twice,
// for a screen of pixel ratio 1 and one of pixel ratio 2; the cases read the
// ratio and hold for both.
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "ScreenPointer.hpp"
#include "StripFixture.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"

#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::media;
using Direction = OrderedFramePresentation::Direction;

// Puts the strip in a real player window and drives it with screen coordinates, so presses take
// the window's own route to it. The callbacks all append to one list, which lets a test check the
// order between different callbacks as well as their values. The strip is 800 wide and the media
// lasts 100 seconds, so 8 points are one second.
class StripInput : public ::testing::Test {
protected:
    StripInput()
    {
        window.setGeometry(40, 40, 800, 600);
        strip = new ControlsView(scheduler, frameClock, &window.rootView());
        strip->setGeometry(0, 540, 800, 60);
        strip->onScrubBegan = [this] { reports.emplace_back("began"); };
        // The direction is absent on the jump made by a press and is spelled "none" here.
        strip->onScrubChanged = [this](double position, std::optional<Direction> direction) {
            reports.push_back("changed(" + number(position) + ", "
                + (!direction ? "none" : *direction == Direction::forward ? "forward"
                                                                          : "backward")
                + ")");
        };
        strip->onScrubEnded = [this](std::optional<double> position) {
            reports.push_back("ended(" + (position ? number(*position) : std::string("none")) + ")");
        };
        strip->onTogglePlayback = [this] { reports.emplace_back("togglePlayback"); };
        strip->onToggleTotalTime = [this] { reports.emplace_back("toggleTotalTime"); };
        strip->onPointerEntered = [this] { reports.emplace_back("entered"); };
        strip->onPointerExited = [this] { reports.emplace_back("exited"); };
        window.show();
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window handle exists only once the native window has been created, so this has to
        // follow show().
        pointer.emplace(*window.windowHandle());
        ratio = strip->devicePixelRatioF();
        // The pointer rests away from the window, for the hover of the
        // layout pass.
        restPointer({ 900, -300 });
        // The playhead at x 200.
        strip->setPlaybackState(media(25, 100));
        // Runs the layout pass, so that the playhead stands at x 200 before the first press.
        frameClock.fire();
        // Drops what showing the window and moving the pointer may have reported, so each test
        // starts with an empty list.
        reports.clear();
    }

    // Four decimals for both the reported and the expected positions, so rounding noise in the
    // arithmetic does not fail a comparison of texts.
    static std::string number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        return text;
    }
    // A point of the strip on the screen.
    QPointF global(QPointF local) const { return window.rootView().mapToGlobal(QPointF(strip->pos()) + local); }
    // These take points of the strip, but a point may lie outside it, such as { -50, 45 } for a
    // drag past the left end.
    void press(QPointF local) { pointer->press(global(local)); }
    void moveTo(QPointF local) { pointer->moveTo(global(local)); }
    void release(QPointF local) { pointer->release(global(local)); }
    // Where the system's pointer is, as the layout pass reads it (the move
    // it makes reaches the window too).
    void restPointer(QPointF local) { QCursor::setPos(global(local).toPoint()); }
    // The indicator is turned on before the strip is hidden, so there is no moment in between with
    // neither of them shown.
    void showOnlyAsSeekIndicator()
    {
        strip->setKeyboardSeekIndicatorShown(true);
        strip->setVisuallyShown(false);
    }

    // The scheduler and the frame clock are declared before the window so that they outlive it and
    // the views inside it.
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    PlayerWindow window;
    ControlsView* strip;
    // Empty until the constructor has shown the window, whose handle it needs.
    std::optional<test::ScreenPointer> pointer;
    double ratio = 1;
    std::vector<std::string> reports;
};

using Reports = std::vector<std::string>;

// A column is the nearest whole device pixel. At ratio 2 the press at 200.2 is pixel 400.4 and
// belongs to the playhead's column 400, while 200.3 is 400.6 and belongs to column 401.
TEST_F(StripInput, APressOnThePlayheadsColumnGrabsItAndAPressElsewhereJumps)
{
    // Within the playhead's device pixel column.
    press({ 200 + 0.4 / ratio, 30 });
    EXPECT_TRUE(strip->isDragging());
    EXPECT_TRUE(strip->playheadIsHovered());
    EXPECT_EQ(reports, Reports { "began" });
    // A grab without a move to another column asks for no position, so the scrub ends with none
    // and nothing is left to present.
    release({ 200, 30 });
    EXPECT_EQ(reports, (Reports { "began", "ended(none)" }));
    EXPECT_FALSE(strip->isDragging());
    EXPECT_FALSE(strip->hasRequestedPositionPresentation());

    reports.clear();
    press({ 200 + 0.6 / ratio, 30 });
    EXPECT_EQ(reports, (Reports { "began", "changed(" + number((200 + 0.6 / ratio) / 8) + ", none)" }))
        << "the next column";
    release({ 200, 30 });
    reports.clear();
    press({ 600, 30 });
    EXPECT_EQ(reports, (Reports { "began", "changed(75.0000, none)" }));
    EXPECT_EQ(strip->requestedPosition(), 75);
    release({ 600, 30 });
    EXPECT_EQ(reports.back(), "ended(75.0000)");
    EXPECT_EQ(strip->requestedPosition(), 75) << "shown until a state confirms it";
}

TEST_F(StripInput, EachChangeOfDevicePixelColumnReportsOnceWithItsDirection)
{
    // Below the elapsed time.
    press({ 10, 45 });
    reports.clear();
    // Less than half a device pixel either way: the same column.
    moveTo({ 10 + 0.4 / ratio, 45 });
    moveTo({ 10 - 0.4 / ratio, 45 });
    EXPECT_TRUE(reports.empty());
    moveTo({ 10 + 0.6 / ratio, 45 });
    EXPECT_EQ(reports, Reports { "changed(" + number((10 + 0.6 / ratio) / 8) + ", forward)" })
        << "the position from the pointer, not the column";
    // The same point reported nothing earlier, as it shared the column of the press. Now it is one
    // column back from 11, which makes it a backward step.
    moveTo({ 10 + 0.4 / ratio, 45 });
    EXPECT_EQ(reports.back(), "changed(" + number((10 + 0.4 / ratio) / 8) + ", backward)");
    reports.clear();
    // Starts from column 10 × ratio, where the previous move ended, so each step enters a new
    // column.
    for (int column = 1; column <= 4; ++column)
        moveTo({ 10 + column / ratio, 45 });
    EXPECT_EQ(reports.size(), 4u) << "one report a column";
    EXPECT_EQ(strip->lastScrubInputColumn(), 10 * ratio + 4);
}

// Without the clamp, x -50 and x 900 would give -6.25 and 112.5 seconds. The last point is also
// below the window, and the drag still reaches the strip because the button is held.
TEST_F(StripInput, DragsPastEitherEndClampToTheMedia)
{
    // Just right of the glyph zone.
    press({ 430, 45 });
    moveTo({ -50, 45 });
    moveTo({ 900, 90 });
    release({ 900, 90 });
    EXPECT_EQ(reports, (Reports { "began", "changed(53.7500, none)", "changed(0.0000, backward)", "changed(100.0000, forward)", "ended(100.0000)", "exited" }))
        << "the pointer leaves the strip only once the grab ends";
}

TEST_F(StripInput, AStripNarrowerThanAPointDividesByOne)
{
    // As the seek indicator the strip has no buttons, so none of their zones can take the press.
    showOnlyAsSeekIndicator();
    strip->resize(0, 60);
    const QPointF point(0.8, 30);
    // A strip of no width cannot be hit by the screen pointer, so the event is sent to it
    // directly. With a divisor of 1, x 0.8 is 80 percent of the 100 seconds.
    QMouseEvent down(QEvent::MouseButtonPress, point, strip->mapTo(&window, point), global(point), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &down);
    EXPECT_EQ(reports, (Reports { "began", "changed(80.0000, none)" }));
}

TEST_F(StripInput, WithoutMediaOnlyTheButtonsAnswer)
{
    strip->setPlaybackState(PlaybackState {});
    frameClock.fire();
    const QPoint before = window.pos();
    press({ 100, 30 });
    moveTo({ 160, 20 });
    release({ 160, 20 });
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(strip->isDragging());
    // The strip keeps a press it has no use for. Had the press gone on to the window, this drag of
    // 60 points would have moved it.
    EXPECT_EQ(window.pos(), before) << "the press ended at the strip";
    press({ 400, 30 });
    release({ 400, 30 });
    EXPECT_EQ(reports, Reports { "togglePlayback" });

    reports.clear();
    // With an infinite duration, a fraction of the width cannot be turned into a position, so the
    // press does not even begin a scrub.
    strip->setPlaybackState(media(0, std::numeric_limits<double>::infinity()));
    press({ 100, 45 });
    release({ 100, 45 });
    EXPECT_TRUE(reports.empty()) << "an endless duration has no place for the pointer";
}

TEST_F(StripInput, APressOnTheStatusTextGoesOnToTheWindow)
{
    auto* status = new StatusDisplayView(scheduler, frameClock, &window.rootView());
    status->setGeometry(strip->geometry());
    status->setDefaultText(QStringLiteral("Paused"));
    // The status view has the strip's geometry, so a point means the same in both and can be
    // passed on unconverted.
    strip->isAdditionalDisplayHit = [status](const QPointF& point) { return status->isContentHit(point); };
    const QPointF onText = status->labelFrame().topLeft() + QPointF(4, 10);
    ASSERT_TRUE(status->isContentHit(onText));
    for (const bool shown : { true, false }) {
        if (!shown)
            showOnlyAsSeekIndicator();
        // Read again in each round, because the round before has moved the window.
        const QPoint before = window.pos();
        // On the screen: the window moves under the pointer.
        const QPointF start = global(onText);
        // Uses fixed screen points instead of the helpers, which would map each step through the
        // moving window and add its movement to the drag.
        pointer->press(start);
        for (int step = 1; step <= 5; ++step)
            pointer->moveTo(start + QPointF(6, 3) * step);
        pointer->release(start + QPointF(30, 15));
        EXPECT_TRUE(reports.empty()) << "shown " << shown;
        EXPECT_FALSE(strip->hasRequestedPositionPresentation());
        EXPECT_EQ(window.pos(), before + QPoint(30, 15)) << "a drag there moves the window, shown " << shown;
        pointer->pause();
    }
}

TEST_F(StripInput, TheButtonsAreOnlyWhereSomethingIsDrawnAndOnlyWhileShown)
{
    strip->showSpeed(2);
    // References, so they show the labels as they are at each use, while the elapsed frame below
    // is a copy.
    const auto& right = strip->remainingLabel();
    const auto& precision = strip->precisionLabel();
    ASSERT_FALSE(precision.isHidden);
    const QRectF elapsed = strip->elapsedLabel().frame;

    press(right.frame.center());
    release(right.frame.center());
    press(elapsed.center());
    release(elapsed.center());
    press(precision.frame.topLeft() + QPointF(4, 10));
    release(precision.frame.topLeft() + QPointF(4, 10));
    press({ 400, 30 });
    release({ 400, 30 });
    EXPECT_EQ(reports, (Reports { "toggleTotalTime", "togglePlayback" })) << "the elapsed and precision texts take no clicks";

    reports.clear();
    // The precision label's box runs to the glyph zone; beyond its text it scrubs.
    const QPointF pastText(precision.frame.right() - 4, 20);
    press(pastText);
    release(pastText);
    // Index 1, since the first report is "began": the press scrubs instead of being swallowed by
    // the label's empty space.
    EXPECT_EQ(reports.at(1), "changed(" + number(pastText.x() / 8) + ", none)");

    reports.clear();
    // The same two points as above now scrub: the glyph's centre at x 400 jumps to 400 / 8 = 50
    // seconds instead of toggling playback.
    showOnlyAsSeekIndicator();
    press(right.frame.center());
    release(right.frame.center());
    press({ 400, 30 });
    release({ 400, 30 });
    EXPECT_EQ(reports, (Reports { "began", "changed(" + number(right.frame.center().x() / 8) + ", none)", "ended(" + number(right.frame.center().x() / 8) + ")", "began", "changed(50.0000, none)", "ended(50.0000)" }))
        << "as the seek indicator, the strip has no buttons";
}

TEST_F(StripInput, ThePlayheadIsHoveredOverTheTimelineAndThroughoutAScrub)
{
    struct Case {
        const char* name;
        QPointF point;
        bool hovered;
    };
    // Comes before the table, which reads the precision label's frame when it is built.
    strip->showSpeed(2);
    const Case cases[] = {
        { "the timeline", { 600, 30 }, true },
        { "the glyph", { 400, 30 }, false },
        { "the elapsed time", strip->elapsedLabel().frame.center(), false },
        { "the precision text", strip->precisionLabel().frame.topLeft() + QPointF(4, 10), false },
        { "the right-hand time", strip->remainingLabel().frame.center(), false },
        { "above the strip", { 600, -30 }, false },
    };
    for (const auto& each : cases) {
        // Setting the cursor and then firing a frame makes the layout pass decide the hover, which
        // also shows in the disc: 7 across when hovered, 5 otherwise.
        restPointer(each.point);
        frameClock.fire();
        EXPECT_EQ(strip->playheadIsHovered(), each.hovered) << each.name;
        EXPECT_EQ(strip->playheadView()->diameter(), each.hovered ? 7 : 5) << each.name;
    }
    // The media arrives under a pointer that does not move.
    restPointer({ 600, 30 });
    strip->setPlaybackState(PlaybackState {});
    frameClock.fire();
    EXPECT_FALSE(strip->playheadIsHovered()) << "no media";
    strip->setPlaybackState(media(25, 100));
    frameClock.fire();
    EXPECT_TRUE(strip->playheadIsHovered()) << "the layout pass reads the pointer";

    // Ends over the glyph with the pointer resting above the strip, both of which deny the hover
    // in the table above. The held scrub overrides them.
    press({ 600, 30 });
    moveTo({ 400, 30 });
    restPointer({ 400, -200 });
    frameClock.fire();
    EXPECT_TRUE(strip->playheadIsHovered()) << "anywhere during a scrub";
    release({ 400, -200 });
    // No frame has fired since the release, so the release itself works out the hover again.
    EXPECT_FALSE(strip->playheadIsHovered()) << "released away from the timeline";

    restPointer({ 600, 30 });
    reports.clear();
    // The pointer still rests on the timeline, so it is the hiding that ends the hover, again
    // without a frame.
    strip->setVisuallyShown(false);
    EXPECT_FALSE(strip->playheadIsHovered()) << "hiding the strip";
}

TEST_F(StripInput, EnteringAndLeavingAreReported)
{
    // Starts outside the strip and clears the list, so the next move is a real entry and gives
    // exactly one report.
    pointer->moveTo(window.mapToGlobal(QPoint(400, 100)));
    reports.clear();
    moveTo({ 600, 30 });
    EXPECT_TRUE(strip->playheadIsHovered());
    pointer->moveTo(window.mapToGlobal(QPoint(400, 100)));
    EXPECT_FALSE(strip->playheadIsHovered());
    EXPECT_EQ(reports, (Reports { "entered", "exited" }));
}

TEST_F(StripInput, TheTraceHasEveryPressDragAndRelease)
{
    // The capture has to start before the press for the list to include it.
    test::TraceCapture trace;
    press({ 100, 30 });
    moveTo({ 100 + 0.2 / ratio, 31 });
    moveTo({ 150, 31 });
    release({ 150, 31 });
    const auto records = trace.stop({ "timeline.mouseDown", "timeline.mouseDragged", "timeline.mouseUp" });
    ASSERT_EQ(test::names(records), (std::vector<std::string> { "timeline.mouseDown", "timeline.mouseDragged", "timeline.mouseDragged", "timeline.mouseUp" }))
        << "a drag without a new column is recorded too";
    for (const auto& record : records) {
        EXPECT_EQ(record.category, PlaybackTraceCategory::input);
        // A scrub does not change the displayed state, so its 25 seconds stay in every record
        // while the pointer is elsewhere.
        EXPECT_EQ(record.position, 25) << "the displayed state's";
        EXPECT_FALSE(record.operationID);
        EXPECT_FALSE(record.state);
    }
    EXPECT_EQ(records[0].payload.at("x"), PlaybackTraceValue(100.0));
    EXPECT_EQ(records[0].payload.at("y"), PlaybackTraceValue(30.0)) << "from the strip's top";
    // Only the press is expected to carry a height; the drag leaves it out.
    EXPECT_FALSE(records[1].payload.contains("y"));
    EXPECT_EQ(records[3].payload.at("x"), PlaybackTraceValue(150.0));
    // The release records where the scrub ended, 150 / 8 = 18.75 seconds, while the press has no
    // requested position yet.
    EXPECT_EQ(records[3].requestedPosition, 18.75);
    EXPECT_FALSE(records[0].requestedPosition);
}

} // namespace
} // namespace orvan
