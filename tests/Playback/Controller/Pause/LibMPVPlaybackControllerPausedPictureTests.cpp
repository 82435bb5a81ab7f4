// What the user changes over a paused picture reaches the screen at once, on
// the real engine: a subtitle chosen, shown, lifted and hidden is seen in the
// drawn pixels while the frame, the position and the settled pause stay.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The rows of subtitle text drawn in the lower middle of the picture, clear
// of the frame code on the left: bright pixels on the clip's dark ground.
struct TextRows {
    int top = 0;
    int bottom = 0;
};

std::optional<TextRows> subtitleRows(const QImage& image)
{
    std::optional<TextRows> rows;
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = image.width() * 2 / 5; x < image.width() * 3 / 5; ++x) {
            if (qGray(image.pixel(x, y)) > 160) {
                rows = TextRows { rows ? rows->top : y, y };
                break;
            }
        }
    }
    return rows;
}

class PausedPictureOnEngine : public ControllerOnShownView {
protected:
    bool settled()
    {
        return runMainUntil(
            [&] {
                return isSettledPause(controller->playbackDiagnosticsSnapshot()) && controller->state().isPaused;
            },
            30);
    }
    std::optional<TextRows> drawnSubtitle() { return subtitleRows(view.grabFramebuffer()); }
    // The picture changes within half a second of the request.
    template <class Condition>
    bool showsSoon(Condition condition)
    {
        return runMainUntil(condition, 0.5);
    }
};

TEST_F(PausedPictureOnEngine, ASubtitleChosenShownLiftedAndHiddenWhilePausedReachesTheDrawnFrame)
{
    TraceCapture trace;
    openPaused(TestMedia::subtitleLine(), 1.0, 25);
    ASSERT_TRUE(settled());
    ASSERT_FALSE(drawnSubtitle()) << "no subtitle is chosen";
    const double position = controller->state().position;

    controller->selectSubtitleTrack(1);
    controller->setSubtitlesVisible(true);
    ASSERT_TRUE(showsSoon([&] { return drawnSubtitle().has_value(); })) << "the line is drawn";
    const auto bottomLine = *drawnSubtitle();
    EXPECT_EQ(shownFrame(), 25);
    EXPECT_EQ(controller->state().position, position);
    EXPECT_TRUE(isSettledPause(controller->playbackDiagnosticsSnapshot()));

    // 100 lines of a picture 720 high: a seventh of the picture.
    controller->setSubtitleMarginOffset(100);
    const int lift = view.grabFramebuffer().height() / 9;
    ASSERT_TRUE(showsSoon([&] {
        const auto rows = drawnSubtitle();
        return rows && rows->bottom <= bottomLine.bottom - lift;
    })) << "the line moves up";
    EXPECT_EQ(drawnSubtitle()->bottom - drawnSubtitle()->top, bottomLine.bottom - bottomLine.top);
    EXPECT_EQ(shownFrame(), 25);

    controller->setSubtitlesVisible(false);
    ASSERT_TRUE(showsSoon([&] { return !drawnSubtitle(); })) << "the line goes";
    EXPECT_EQ(shownFrame(), 25);
    EXPECT_EQ(controller->state().position, position);
    EXPECT_TRUE(isSettledPause(controller->playbackDiagnosticsSnapshot()));

    // Still the same pause: a step goes on from the frame shown.
    controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 26; }, 30)) << shownFrame();
    ASSERT_TRUE(settled());

    expectCleanTrace(trace);
}

} // namespace
} // namespace orvan
