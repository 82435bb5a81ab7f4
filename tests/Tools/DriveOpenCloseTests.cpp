// orvan-drive --window opening and closing media in the program's window: a
// folder's alert goes to standard error while the clip plays on, a clip
// opened replaces the playing one, and closing leaves the empty window in
// the same frame; Ctrl+Z and Ctrl+Shift+Z take jumps back and again; the
// trace of it all is clean (the driver exits 0 only then).
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvan {
namespace {

using test::TestMedia;

TEST(DriveToolOpenClose, AFolderAlertsTheClipReplacesAndCloseEmptiesTheWindow)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::filesystem::path base = output.path().toStdString();
    std::filesystem::create_directories(base / "folder.mp4");
    const auto small = base / "small.mp4";
    std::filesystem::copy_file(TestMedia::counterSmall(), small);
    // Line numbers matter below.
    const std::string script = "size 640 480\n" // 1
                               "play\n" // 2
                               "wait 0.3\n" // 3
                               "open "
        + (base / "folder.mp4").string()
        + "\n" // 4
          "wait 0.3\n" // 5
          "capture goes-on\n" // 6
          "open "
        + small.string()
        + "\n" // 7
          "wait 0.3\n" // 8
          "close\n" // 9
          "window-capture empty\n"; // 10
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_EQ(run.lines.size(), 9u) << run.out;

    // Beside the program's own log line of the failure.
    int alerts = 0;
    for (auto at = run.err.find(": alert: "); at != std::string::npos; at = run.err.find(": alert: ", at + 1))
        ++alerts;
    EXPECT_EQ(alerts, 1) << run.err;
    EXPECT_NE(run.err.find("line 4: alert: " + (base / "folder.mp4").string()
                  + " cannot be opened: The selected item is not a readable local file. It is a folder."),
        std::string::npos)
        << run.err;
    // The clip plays on through the alert.
    EXPECT_EQ(run.lines.at(4).at("title"), "counter-720p25.mp4") << run.out;
    EXPECT_FALSE(run.paused(6));
    EXPECT_GT(run.position(6), run.position(4) + 0.2);
    const QImage goesOn(output.filePath("out/goes-on.png"));
    EXPECT_GT(test::drawnFrameCode(goesOn, QRectF(0, 60, 640, 360)), 5);

    EXPECT_EQ(run.lines.at(7).at("title"), "small.mp4") << "the small clip replaces the first";
    EXPECT_FALSE(run.paused(8));

    EXPECT_EQ(run.lines.at(9).at("title"), "Orvan");
    EXPECT_EQ(run.lines.at(9).at("window"), run.lines.at(8).at("window")) << "the same frame";
    EXPECT_EQ(run.position(9), 0) << "nothing loaded";
}

// Ctrl+Z and Ctrl+Shift+Z take the digit keys' jumps back and again, each
// jump made 3 s after the last its own step.
TEST(DriveToolOpenClose, UndoAndRedoTakeTheJumpsBackAndAgain)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::string script = "play\n" // 1
                               "wait 0.5\n" // 2
                               "key space\n" // 3
                               "settle\n" // 4
                               "capture paused\n" // 5
                               "wait 3\n" // 6
                               "key 5\n" // 7
                               "settle\n" // 8
                               "capture five\n" // 9
                               "wait 3\n" // 10
                               "key 8\n" // 11
                               "settle\n" // 12
                               "capture eight\n" // 13
                               "key ctrl+z\n" // 14
                               "settle\n" // 15
                               "capture undo-eight\n" // 16
                               "key ctrl+z\n" // 17
                               "settle\n" // 18
                               "capture undo-five\n" // 19
                               "key ctrl+shift+z\n" // 20
                               "settle\n" // 21
                               "capture redo-five\n"; // 22
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto code = [&](const char* name) {
        return test::drawnFrameCode(QImage(output.filePath(QString("out/%1.png").arg(name))));
    };
    const int paused = code("paused");
    EXPECT_GT(paused, 5);
    EXPECT_NEAR(run.position(5) * TestMedia::frameRate, paused, 0.51);
    EXPECT_EQ(code("five"), 125);
    EXPECT_EQ(code("eight"), 200);
    EXPECT_EQ(code("undo-eight"), 125);
    EXPECT_EQ(code("undo-five"), paused);
    EXPECT_EQ(code("redo-five"), 125);
    EXPECT_TRUE(run.paused(22));
}

} // namespace
} // namespace orvan
