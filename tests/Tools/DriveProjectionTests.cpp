// orvan-drive --window pressing G, the projection key, on the X server's one
// screen: there is no other display to project on, so nothing is projected
// and the clip plays on in the window, which keeps the keyboard.
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::TestMedia;

TEST(DriveToolProjection, TheProjectionKeyProjectsNothingOnOneScreen)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::string script = "play\n" // 1
                               "wait 0.3\n" // 2
                               "key g\n" // 3
                               "wait 0.3\n" // 4
                               "key g\n" // 5
                               "key space\n" // 6
                               "wait 0.3\n"; // 7
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (const int line : { 3, 4, 5 }) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(run.lines.contains(line)) << run.out;
        EXPECT_TRUE(run.lines.at(line).at("projection").is_null()) << run.out;
        EXPECT_FALSE(run.paused(line));
    }
    EXPECT_GT(run.position(5), run.position(3) + 0.2) << "the clip plays on";
    // The window still has the keyboard: Space pauses it.
    EXPECT_TRUE(run.paused(7)) << run.out;
}

} // namespace
} // namespace orvan
