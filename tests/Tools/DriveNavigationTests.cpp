// The window's navigation keys end to end: orvan-drive gives real key
// presses to the program's own window on the 10 s counter clip, paused, with
// frame numbers estimated, and the frames are read back from the video
// view's drawn picture; the label's text comes with each request's line.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

// A run of the driver, with the trace it left.
struct NavigationRun : test::DriveRun {
    std::vector<nlohmann::json> trace;

    std::string precision(int line) const
    {
        const auto& value = lines.at(line).at("precision");
        return value.is_null() ? "none" : value.get<std::string>();
    }
    // The trace's records of the name.
    int count(const std::string& name) const
    {
        int found = 0;
        for (const auto& record : trace)
            found += record.value("name", "") == name ? 1 : 0;
        return found;
    }
};

// The built-in policy with frame numbers estimated.
std::string policyWithFrameNumbers(const QTemporaryDir& folder)
{
    std::ifstream shipped(ORVAN_POLICY_DOCUMENT);
    auto document = nlohmann::json::parse(shipped);
    document["experimental"]["estimateFrameNumber"] = true;
    const std::string file = folder.filePath("AppPolicy.json").toStdString();
    std::ofstream(file) << document.dump();
    return file;
}

// The program's window driven on the script with frame numbers estimated.
NavigationRun drive(const std::filesystem::path& clip, const std::vector<std::string>& script,
    const QTemporaryDir& folder)
{
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    NavigationRun run;
    static_cast<test::DriveRun&>(run) = test::driveInto(clip, text, folder.filePath("out"), {},
        { "--window", "--policy", QString::fromStdString(policyWithFrameNumbers(folder)) });
    run.trace = test::traceRecords(folder.filePath("out"));
    return run;
}

// The frame the video view drew, read from its captured picture.
int frame(const QTemporaryDir& folder, const std::string& name)
{
    const QImage captured(folder.filePath("out/" + QString::fromStdString(name) + ".png"));
    return captured.isNull() ? -1 : test::drawnFrameCode(captured);
}

// The number of the line that holds the request.
int lineOf(const std::vector<std::string>& script, const std::string& request)
{
    for (std::size_t index = 0; index < script.size(); ++index) {
        if (script[index] == request)
            return static_cast<int>(index) + 1;
    }
    return -1;
}

TEST(DriveNavigation, DigitsArrowsFrameKeysHomeAndEndLandOnTheirFrames)
{
    QTemporaryDir folder;
    // Every key, then its landing, its picture; the second 5 marks itself.
    const std::vector<std::string> script {
        "key 3",
        "settle",
        "capture three",
        "key Right",
        "settle",
        "capture right",
        "key Left",
        "settle",
        "capture left",
        "key period",
        "settle",
        "capture period",
        "key period",
        "settle",
        "capture period2",
        "key comma",
        "settle",
        "capture comma",
        "key 5",
        "settle",
        "capture five",
        "# again",
        "key 5",
        "settle",
        "capture fiveAgain",
        "key Home",
        "settle",
        "capture home",
        "key End",
        "settle",
        "capture end",
    };
    const auto run = drive(TestMedia::counter720p(), script, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, int> expected {
        { "three", 75 },
        { "right", 100 },
        { "left", 75 },
        { "period", 76 },
        { "period2", 77 },
        { "comma", 76 },
        { "five", 125 },
        { "fiveAgain", 125 },
        { "home", 0 },
        { "end", 249 },
    };
    for (const auto& [name, number] : expected)
        EXPECT_EQ(frame(folder, name), number) << name;
    EXPECT_EQ(run.position(lineOf(script, "key Right") + 1), 4.0);
    EXPECT_EQ(run.position(lineOf(script, "key Left") + 1), 3.0);
    EXPECT_EQ(run.precision(lineOf(script, "key period") + 1), "~ 076");
    // One scrub target for the first 5 and none for the second: the map
    // sends it back where the first one landed.
    int fiveTargets = 0;
    for (const auto& record : run.trace) {
        if (record.value("name", "") == "timeline.scrubChanged" && record.value("requestedPosition", -1.0) == 5.0)
            ++fiveTargets;
    }
    EXPECT_EQ(fiveTargets, 1) << "only the first 5 asks for a position";
}

TEST(DriveNavigation, TrackingKeysShuttleAndAHeldFrameKeyEndsPausedOnTheShownFrame)
{
    QTemporaryDir folder;
    // Each rate is measured over 2 s once the picture moves: the engine takes
    // a moment to start.
    const std::vector<std::string> script {
        "key 2",
        "settle",
        "key l",
        "key l",
        "wait 1",
        "capture trackFrom",
        "wait 2",
        "capture trackTo",
        "key space",
        "settle",
        "key j",
        "key j",
        "key j",
        "wait 1",
        "capture backFrom",
        "wait 2",
        "capture backTo",
        "key space",
        "settle",
        "key 4",
        "settle",
        "hold period 1",
        "settle",
        "capture held",
    };
    const auto run = drive(TestMedia::counter720p(), script, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int secondL = lineOf(script, "key l") + 1;
    EXPECT_EQ(run.precision(secondL), "0.5×");
    const int forward = frame(folder, "trackTo") - frame(folder, "trackFrom");
    EXPECT_NEAR(forward, 25, 4) << "half speed for 2 s";
    const int backward = frame(folder, "backFrom") - frame(folder, "backTo");
    EXPECT_NEAR(backward, 50, 8) << "backward at normal speed for 2 s";
    const int settledLine = lineOf(script, "capture held") - 1;
    EXPECT_TRUE(run.paused(settledLine));
    EXPECT_EQ(frame(folder, "held"), static_cast<int>(std::floor(run.position(settledLine) * 25 + 0.5)))
        << "on the frame of the published position";
}

// Frame keys on sound alone are not the window's; nothing steps.
TEST(DriveNavigation, FrameKeysOnTheToneClipChangeNothing)
{
    QTemporaryDir folder;
    const auto run = drive(TestMedia::tone(), { "key period", "key comma", "settle" }, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.count("frame.nextActivated") + run.count("frame.previousActivated"), 0);
    EXPECT_EQ(run.position(3), 0);
}

// A policy the program would reject is refused before anything opens.
TEST(DriveNavigation, ARejectedPolicyIsRefused)
{
    QTemporaryDir folder;
    const QString policy = folder.filePath("broken.json");
    std::ofstream(policy.toStdString()) << "{\"window\": {}}";
    std::ofstream(folder.filePath("script.txt").toStdString()) << "settle\n";
    QProcess tool;
    tool.start(ORVAN_DRIVE_TOOL,
        { "--window", "--policy", policy, QString::fromStdString(TestMedia::counter720p().string()),
            folder.filePath("script.txt"), folder.filePath("out") });
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(tool.readAllStandardError().contains("is refused")) << "it says why";
    EXPECT_FALSE(QFile::exists(folder.filePath("out/trace.jsonl")));
}

// The rest of the table on the 2-minute clip (seek step 2 s, 12 s with
// Shift, a keyframe every 2 s): the digits 6 to 0, the arrows with Shift,
// Alt and Meta, the speed keys (also with Shift, by their place on the
// keyboard), F and Meta+Escape.
TEST(DriveNavigation, TheOtherDigitsTheArrowsModifierFormsTheSpeedKeysAndTheFullScreen)
{
    QTemporaryDir folder;
    const std::vector<std::string> script {
        "key c", // Hide Controls: the strip's backdrop would blur the code
        "key 6", "settle", "capture six", //
        "key 7", "settle", "capture seven", //
        "key 8", "settle", "capture eight", //
        "key 9", "settle", "capture nine", //
        "key 0", "settle", "capture zero", //
        "key shift+Right", "settle", "capture shiftRight", //
        "key alt+Right", "settle", "capture altRight", //
        "key super+Left", "settle", "capture metaLeft", //
        "key c", // the controls again, for the label
        "key equal", "settle", //
        "key minus", "settle", //
        "key shift+equal", "settle", //
        "key minus", "settle", //
        "key f", "settle", //
        "key super+Escape", "settle", //
    };
    const auto run = drive(TestMedia::twoMinutes(), script, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, int> expected {
        { "six", 1800 },
        { "seven", 2100 },
        { "eight", 2400 },
        { "nine", 2700 },
        { "zero", 0 },
        { "shiftRight", 300 },
        { "altRight", 350 },
        { "metaLeft", 300 },
    };
    for (const auto& [name, number] : expected)
        EXPECT_EQ(frame(folder, name), number) << name;
    EXPECT_EQ(run.precision(lineOf(script, "key equal")), "1.25×");
    EXPECT_EQ(run.precision(lineOf(script, "key shift+equal")), "1.25×");
    EXPECT_EQ(run.precision(lineOf(script, "key minus")), "1×");
    const auto windowed = run.lines.at(lineOf(script, "key f") - 1).at("window");
    EXPECT_EQ(run.lines.at(lineOf(script, "key f") + 1).at("window"), nlohmann::json({ 0, 0, 1920, 1080 }));
    EXPECT_EQ(run.lines.at(lineOf(script, "key super+Escape") + 1).at("window"), windowed);
    EXPECT_TRUE(run.paused(static_cast<int>(script.size())));
}

// The label tells of the file it was shown on: a speed chosen a moment
// before another file opens is not shown on that file, which plays at its own.
TEST(DriveNavigation, TheSpeedOfOneFileIsNotShownOnTheNextItOpens)
{
    QTemporaryDir folder;
    const std::vector<std::string> script {
        "key equal",
        "open " + TestMedia::counter720p().string(),
        "wait 0.2",
    };
    const auto run = drive(TestMedia::twoMinutes(), script, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.precision(lineOf(script, "key equal")), "1.25×");
    EXPECT_EQ(run.precision(lineOf(script, "wait 0.2")), "none");
}

} // namespace
} // namespace orvan
