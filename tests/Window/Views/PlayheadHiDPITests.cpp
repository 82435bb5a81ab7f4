// The playhead on a screen of pixel ratio 2 (Qt's offscreen platform).
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "PlayheadPixels.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(PlayheadAtPixelRatioTwo, IsTenDevicePixelsWideAndFourteenHovered)
{
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    ScrubberPlayheadView playhead(scheduler, frameClock);
    playhead.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playhead));
    ASSERT_EQ(playhead.devicePixelRatioF(), 2);
    EXPECT_NEAR(test::discWidthInDevicePixels(playhead), 10, 1);
    playhead.setHovered(true);
    EXPECT_NEAR(test::discWidthInDevicePixels(playhead), 14, 1);
}

// The timeline ends on device pixels: half points here. The playhead
// reported back is where the position puts it; the dot stands on the
// nearest device pixel.
TEST(ControlStripAtPixelRatioTwo, DrawsThePlayheadOnDevicePixels)
{
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    QWidget root;
    root.resize(800, 600);
    auto* strip = new ControlsView(scheduler, frameClock, &root);
    strip->setGeometry(0, 540, 800, 60);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_EQ(strip->devicePixelRatioF(), 2);
    PlaybackState state;
    state.url = "/media/clip.mp4";
    state.duration = 100;
    state.position = 25.1; // 200.8 points, device pixel 401.6
    strip->setPlaybackState(state);
    frameClock.fire();
    EXPECT_DOUBLE_EQ(strip->playheadCentre().x(), 200.8);
    EXPECT_EQ(strip->drawnHighlightFrame(), QRectF(1, 0, 200, 60));
    EXPECT_EQ(strip->drawnProgressLineFrame(), QRectF(1, 0, 200, 1));
    auto& dot = *strip->playheadView();
    EXPECT_EQ(QPointF(dot.pos()) + dot.centre(), QPointF(201, 540.5));
    EXPECT_DOUBLE_EQ(strip->timelineWidthInBackingPixels(), 1600);
    state.duration = 800;
    strip->setPlaybackState(state);
    EXPECT_DOUBLE_EQ(strip->playheadTargetLag(), 0.5);
}

} // namespace
} // namespace orvan
