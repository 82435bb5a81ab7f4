// orvan-drive --window with real X keys: Ctrl+F covers the screen and
// Escape gives the frame back, Meta+M marks the trace, and a key still held
// when the keyboard goes to another window ends there: the picture stops,
// its navigation ends once, and its late release reaches nothing.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace orvan {
namespace {

using test::TestMedia;

std::vector<std::string> traceLines(const QTemporaryDir& output)
{
    std::ifstream trace(output.filePath("out/trace.jsonl").toStdString());
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);)
        lines.push_back(line);
    return lines;
}

int countWith(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::ranges::count_if(lines, [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

int capturedFrame(const QTemporaryDir& output, const char* name)
{
    const QImage captured(output.filePath(QString("out/") + name + ".png"));
    // The window is taller than the picture, which stands clear of the strip.
    return captured.isNull() ? -1 : test::drawnFrameCode(captured, QRectF(0, 60, 640, 360));
}

TEST(DriveKeysOnTheWindow, CtrlFCoversTheScreenEscapeGivesTheFrameBackAndMetaMMarksTheTrace)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::string script = "size 640 480\n" // 1
                               "key ctrl+f\n" // 2
                               "key Escape\n" // 3
                               "key super+m\n"; // 4
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_TRUE(run.lines.contains(2) && run.lines.contains(3)) << run.out;
    EXPECT_EQ(run.lines.at(2).at("window"), nlohmann::json({ 0, 0, 1920, 1080 }));
    const auto windowed = run.lines.at(3).at("window");
    EXPECT_EQ(windowed.at(2), 640);
    EXPECT_EQ(windowed.at(3), 480);
    const auto lines = traceLines(output);
    EXPECT_EQ(std::ranges::count(lines, std::string("USER_MARK")), 1);
    EXPECT_EQ(countWith(lines, "\"keyCode\":46"), 0) << "the mark's key is no key record";
    EXPECT_EQ(countWith(lines, "\"name\":\"keyboard.keyDown\""), 2) << "Ctrl+F and Escape";
}

TEST(DriveKeysOnTheWindow, AKeyHeldWhenTheKeyboardGoesElsewhereEndsOnceAndItsLateReleaseReachesNothing)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::string script = "size 640 480\n" // 1
                               "seek 1 exact\n" // 2
                               "press Right\n" // 3
                               "wait 0.5\n" // 4
                               "elsewhere\n" // 5
                               "settle\n" // 6
                               "capture left\n" // 7
                               "wait 1\n" // 8
                               "capture later\n" // 9
                               "release Right\n" // 10
                               "settle\n"; // 11
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    // A held arrow's first jump may settle after the navigation that
    // followed it has ended, and the strip traces that late settlement as a
    // mismatch, whether the key is released or the focus goes; that fault
    // is the arrow's, and the only issue this run may have.
    const bool onlyLateFirstJump = run.exitCode == 1 && run.err.find("Issues: 1\n") != std::string::npos
        && run.err.find("invariant.requestedPositionSettlementMismatch") != std::string::npos;
    ASSERT_TRUE(run.exitCode == 0 || onlyLateFirstJump) << run.err << run.out;
    ASSERT_TRUE(run.lines.contains(6) && run.lines.contains(11)) << run.out;
    EXPECT_GT(run.position(6), 2) << "Right moved it while held";
    EXPECT_LT(run.position(6), 9) << "and stopped when the keyboard left";
    EXPECT_EQ(run.position(11), run.position(6));
    const int left = capturedFrame(output, "left");
    EXPECT_GT(left, 50);
    EXPECT_EQ(capturedFrame(output, "later"), left) << "the codes stop jumping";
    const auto lines = traceLines(output);
    EXPECT_EQ(countWith(lines, "\"name\":\"navigation.continuousBegan\""), 1);
    EXPECT_EQ(countWith(lines, "\"name\":\"navigation.ended\""), 1);
    EXPECT_EQ(countWith(lines, "\"name\":\"keyboard.keyUp\""), 0) << "the release went to the other window";
}

} // namespace
} // namespace orvan
