// orvan-drive on the program's window with real keys: a size shortcut and
// the bare Z key resize the window as their menu commands do, and the
// Playback menu shows its speed row, titled and enabled from the state.
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using test::driveWindow;
using test::keepCaptures;
using test::TestMedia;
using Strings = std::vector<std::string>;

TEST(DriveMenus, SizeKeysResizeAsTheirCommandsAndThePlaybackMenuShowsItsSpeedRow)
{
    const std::string script = "key control+0\n" // 1
                               "wait 0.3\n" // 2
                               "menu Playback playback-menu\n" // 3
                               "key z\n" // 4
                               "wait 0.3\n"; // 5
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    keepCaptures(output, "drive-menus", { "playback-menu" });
    const auto frameOf = [&](int line) { return run.lines.at(line).at("window").get<std::vector<int>>(); };
    const auto half = frameOf(2);
    EXPECT_EQ(half[2], 640);
    EXPECT_EQ(half[3], 360);
    const auto lines = run.lines.at(3).at("menu").get<Strings>();
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 4), (Strings { "Play", "Playback Speed", "Back 1s", "Forward 1s" }))
        << "a tenth of the 10 s clip: " << ::testing::PrintToString(lines);
    EXPECT_EQ(frameOf(5), (std::vector<int> { 320, 180, 1280, 720 })) << "actual size, centred";
}

} // namespace
} // namespace orvan
