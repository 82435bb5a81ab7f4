// Keys held on the program's own window under the X server, sent through
// XTEST as a keyboard's (the driver's `hold`: a press, the server's own
// auto-repeat, one release): each hold is one navigation from press to
// release, as the trace of the session shows, and the trace is clean.
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

struct HeldKeyRun {
    int exitCode = -1;
    std::string err;
    // The trace's records by name, in order.
    std::multimap<std::string, nlohmann::json> records;

    int count(const std::string& name) const { return static_cast<int>(records.count(name)); }
};

// The driver on the window with the script; the trace judged by the
// checker too.
HeldKeyRun driveWindow(const std::string& script, const QTemporaryDir& output)
{
    const QString scriptFile = output.filePath("script.txt");
    std::ofstream(scriptFile.toStdString()) << script;
    QProcess tool;
    tool.start(ORVAN_DRIVE_TOOL,
        { "--window", QString::fromStdString(TestMedia::counter720p().string()), scriptFile, output.filePath("out") });
    HeldKeyRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.err = tool.readAllStandardError().toStdString();
    std::ifstream trace(output.filePath("out/trace.jsonl").toStdString());
    for (std::string line; std::getline(trace, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.contains("name"))
            run.records.emplace(record.at("name").get<std::string>(), record);
    }
    return run;
}

void expectTraceChecksClean(const QTemporaryDir& output)
{
    QProcess checker;
    checker.start(ORVAN_TRACE_CHECK_TOOL, { output.filePath("out/trace.jsonl") });
    ASSERT_TRUE(checker.waitForFinished(60000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAllStandardOutput().toStdString()
                                     << checker.readAllStandardError().toStdString();
}

int capturedFrame(const QTemporaryDir& output, const std::string& name)
{
    const QImage captured(output.filePath("out/" + QString::fromStdString(name) + ".png"));
    // The window is taller than the picture, which stands clear of the strip.
    return captured.isNull() ? -1 : test::drawnFrameCode(captured, QRectF(0, 60, 640, 360));
}

TEST(HeldKeysOnTheWindow, LeftHeldFromTheEndIsOneContinuousNavigation)
{
    QTemporaryDir output;
    const auto run = driveWindow("size 640 480\n"
                                 "seek 9.9 exact\n"
                                 "hold Left 3\n"
                                 "settle\n",
        output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.count("navigation.continuousBegan"), 1);
    EXPECT_EQ(run.count("navigation.ended"), 1);
    expectTraceChecksClean(output);
}

TEST(HeldKeysOnTheWindow, PeriodHeldWhilePausedStepsOnceThenPlaysSlowlyUntilReleased)
{
    QTemporaryDir output;
    const auto run = driveWindow("size 640 480\n"
                                 "seek 2 exact\n"
                                 "hold period 3\n"
                                 "settle\n"
                                 "capture released\n"
                                 "wait 1\n"
                                 "capture later\n",
        output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.count("frame.nextActivated"), 1);
    ASSERT_EQ(run.count("tracking.rateRequested"), 1);
    EXPECT_EQ(run.records.find("tracking.rateRequested")->second.at("payload").at("rate").get<double>(), 0.25);
    EXPECT_EQ(run.count("tracking.ended"), 1);
    const int released = capturedFrame(output, "released");
    EXPECT_GT(released, 51) << "it played on past the first step";
    EXPECT_EQ(capturedFrame(output, "later"), released) << "and stays where the release left it";
    expectTraceChecksClean(output);
}

} // namespace
} // namespace orvan
