/*
 * Loads a clip paused at 2 s, then seeks to an absolute and a relative time, and checks each
 * result by the frame number read from the drawn picture, at 25 frames a second.
 */
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace orvan::test;

// Seeks through the controller on the real engine, read back from the
// drawn picture.
class ControllerPosition : public ControllerOnShownView {
protected:
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
    bool shows(int frame)
    {
        return runMainUntil([&] { return shownFrame() == frame; }, 30);
    }
};

TEST_F(ControllerPosition, APausedLoadShowsItsFrameAndSeeksLandOnTheirFrames)
{
    std::vector<double> settled;
    controller->onPositionOperationSettled = [&](double position) { settled.push_back(position); };
    controller->activateVideoRenderer([] {});
    controller->load(TestMedia::counter720p(), 2, 1, true, false);
    ASSERT_TRUE(shows(50)) << "shows " << shownFrame();
    // Media replacement commits the new playback.
    controller->presentPreparedVideoFrame();
    controller->completePendingLoad();

    controller->seek(6, true);
    ASSERT_TRUE(shows(150)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !settled.empty(); }, 30));
    EXPECT_EQ(settled.back(), 6);

    // The step is relative to the settled 6 s, so the target is 3.5 s. That is 87.5 frames in,
    // between two pictures, and the one expected is the next, 88, which starts at 3.52 s.
    controller->seekBy(-2.5);
    ASSERT_TRUE(shows(88)) << "shows " << shownFrame();
    EXPECT_TRUE(controller->state().isPaused);
}

} // namespace
} // namespace orvan
