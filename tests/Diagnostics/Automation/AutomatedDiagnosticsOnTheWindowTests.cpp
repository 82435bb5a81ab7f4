// The automated diagnostics and the overlay on the program's own window,
// driven under the X server by the driver's real X input on the real engine.
#include "../../Tools/DriveRun.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

struct WindowRun : test::DriveRun {
    std::vector<nlohmann::json> trace;

    std::vector<nlohmann::json> named(const std::string& name) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& record : trace)
            if (record.value("name", "") == name)
                found.push_back(record);
        return found;
    }
};

// The shipped policy with the experimental switches given turned on.
std::string policyWith(const QTemporaryDir& folder, const std::vector<std::string>& switches)
{
    std::ifstream shipped(ORVAN_POLICY_DOCUMENT);
    auto document = nlohmann::json::parse(shipped);
    for (const auto& name : switches)
        document["experimental"][name] = true;
    const std::string file = folder.filePath("AppPolicy.json").toStdString();
    std::ofstream(file) << document.dump();
    return file;
}

WindowRun drive(const std::filesystem::path& clip, const std::vector<std::string>& script,
    const QTemporaryDir& folder, const std::vector<std::string>& switches)
{
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    WindowRun run;
    static_cast<test::DriveRun&>(run) = test::driveInto(clip, text, folder.filePath("out"), {},
        { "--window", "--policy", QString::fromStdString(policyWith(folder, switches)) });
    run.trace = test::traceRecords(folder.filePath("out"));
    return run;
}

QImage captured(const QTemporaryDir& folder, const std::string& name)
{
    return QImage(folder.filePath("out/" + QString::fromStdString(name) + ".png")).convertToFormat(QImage::Format_RGB32);
}

bool isWhite(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200; }

TEST(DiagnosticsOverlayOnTheWindow, ItDarkensTheVideoAndItsFirstLineReadsUIPaused)
{
    QTemporaryDir folder;
    const auto run = drive(TestMedia::counter720p(), { "window-capture shot", "capture frame" }, folder,
        { "diagnosticsDisplay" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage shot = captured(folder, "shot");
    const QImage frame = captured(folder, "frame");
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), frame.size());

    // Right of the short lines, inside the overlay: 6 % of the video's colour.
    for (const QPoint probe : { QPoint(300, 130), QPoint(300, 148), QPoint(400, 112) }) {
        const QRgb video = frame.pixel(probe);
        const QRgb seen = shot.pixel(probe);
        EXPECT_NEAR(qRed(seen), 0.06 * qRed(video), 2) << probe.x() << "," << probe.y();
        EXPECT_NEAR(qBlue(seen), 0.06 * qBlue(video), 2) << probe.x() << "," << probe.y();
    }
    // Beyond it the video is as drawn.
    EXPECT_EQ(shot.pixel(900, 300), frame.pixel(900, 300));

    // The first line's white text lies in its row from the content origin,
    // as wide as "UI: paused" is in the HUD font.
    const double expectedWidth = QFontMetricsF(HUDFeedbackText::font()).horizontalAdvance("UI: paused");
    int left = shot.width();
    int right = -1;
    for (int y = 30; y < 48; ++y)
        for (int x = 0; x < 460; ++x)
            if (isWhite(shot.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no text on the first line";
    EXPECT_NEAR(left, 10, 2);
    EXPECT_NEAR(right + 1 - 10, expectedWidth, 3);
}

// Meta+D runs the scenario on the two-minute clip to its end.
TEST(AutomatedDiagnosticsOnTheWindow, MetaDRunsTheWholeScenario)
{
    QTemporaryDir folder;
    const auto run = drive(TestMedia::twoMinutes(),
        { "window-capture before", "key super+d", "wait 8", "window-capture early", "wait 30",
            "window-capture later", "wait 58", "capture last", "window-capture after" },
        folder, { "automatedPlaybackDiagnostics" });
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const auto ended = run.named("automatedScenario.ended");
    ASSERT_EQ(ended.size(), 1u) << run.err;
    EXPECT_EQ(ended.front().at("payload").at("outcome"), "completed");
    std::vector<int> begun;
    for (const auto& record : run.trace)
        if (record.value("name", "") == "automatedScenario.input" || record.value("name", "") == "automatedScenario.wait")
            begun.push_back(record.at("payload").at("stepNumber").get<int>());
    ASSERT_EQ(begun.size(), 365u);
    for (std::size_t index = 0; index < begun.size(); ++index)
        ASSERT_EQ(begun[index], static_cast<int>(index + 1));
    EXPECT_TRUE(run.named("automatedScenario.resetUnsettled").empty());
    EXPECT_TRUE(run.named("automatedScenario.finalPauseUnsettled").empty());

    // The overlay shows while the run lasts, its progress line changing, and
    // goes with the run.
    const QImage before = captured(folder, "before");
    const QImage early = captured(folder, "early");
    const QImage later = captured(folder, "later");
    const QImage after = captured(folder, "after");
    const QPoint inside(5, 100);
    EXPECT_LT(qBlue(early.pixel(inside)), 10);
    EXPECT_LT(qBlue(later.pixel(inside)), 10);
    EXPECT_GT(qBlue(before.pixel(inside)), 20);
    EXPECT_GT(qBlue(after.pixel(inside)), 20);
    const QRect progressLine(10, 66, 300, 18);
    EXPECT_NE(early.copy(progressLine), later.copy(progressLine));

    // The frame drawn last is the one the playback stands on.
    const QImage last = captured(folder, "last");
    const int drawn = test::drawnFrameCode(last);
    const double position = run.lines.at(8).at("position").get<double>();
    EXPECT_NEAR(drawn, position * 25, 1.01);
}

struct RefusedCase {
    const char* name;
    std::filesystem::path clip;
    std::vector<std::string> script;
    std::vector<std::string> switches;
};

TEST(AutomatedDiagnosticsOnTheWindow, MetaDStartsNothingWithoutAVideoOrTheSwitch)
{
    const RefusedCase cases[] = {
        { "switch off", TestMedia::twoMinutes(), { "key super+d", "wait 1" }, {} },
        { "audio", TestMedia::tone(), { "key super+d", "wait 1" }, { "automatedPlaybackDiagnostics" } },
        { "no media", TestMedia::twoMinutes(), { "close", "key super+d", "wait 1" },
            { "automatedPlaybackDiagnostics" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir folder;
        const auto run = drive(testCase.clip, testCase.script, folder, testCase.switches);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.named("automatedScenario.started").empty());
        EXPECT_TRUE(run.named("automatedScenario.input").empty());
    }
}

TEST(AutomatedDiagnosticsOnTheWindow, ASecondMetaDIsIgnoredAndOpeningAFileCancelsTheRun)
{
    QTemporaryDir folder;
    const auto run = drive(TestMedia::twoMinutes(),
        { "key super+d", "wait 4", "key super+d", "wait 10",
            "open " + TestMedia::counter720p().string(), "wait 1" },
        folder, { "automatedPlaybackDiagnostics" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.named("automatedScenario.started").size(), 1u);
    const auto ended = run.named("automatedScenario.ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended.front().at("payload").at("outcome"), "cancelled");
    // Nothing of the run goes on in the new file: no scrub, navigation or
    // tracking is left open (the trace's check holds), and the file moves
    // at most as ordinary playback does over the open and the second.
    EXPECT_LT(run.position(6), 1.7);
    // No speed, tracking rate or frame number of the run's is told of the
    // new file: the run may have left the old one at 3× a moment before.
    EXPECT_TRUE(run.lines.at(6).at("precision").is_null()) << run.lines.at(6).at("precision");
}

} // namespace
} // namespace orvan
