// The playhead on a screen of pixel ratio 2 (Qt's offscreen platform).
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "PlayheadPixels.hpp"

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

} // namespace
} // namespace orvan
