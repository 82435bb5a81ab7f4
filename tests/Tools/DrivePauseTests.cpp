// A pause in the program's window, by its Space key while the clip plays:
// the picture read back from the video view stands on one frame from the
// moment the key was taken, and the settled pause the trace names is that
// frame.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

int shownFrame(const QTemporaryDir& folder, const std::string& name)
{
    const QImage captured(folder.filePath("out/" + QString::fromStdString(name) + ".png"));
    return captured.isNull() ? -1 : test::drawnFrameCode(captured);
}

// The frame on screen at a position: the one whose interval holds it.
int frameAtPosition(double position) { return static_cast<int>(std::floor(position * TestMedia::frameRate + 1e-6)); }

TEST(DrivePause, SpaceWhilePlayingStandsOnTheFrameShownAndTheSettledPauseNamesIt)
{
    // Reads at once, then 0.5, 1 and 1.5 s later, and after the pause has
    // settled by the driver's own measure.
    const std::string script = "play\n" // 1
                               "wait 1.2\n" // 2
                               "key space\n" // 3
                               "capture at0\n" // 4
                               "wait 0.5\n" // 5
                               "capture at1\n" // 6
                               "wait 0.5\n" // 7
                               "capture at2\n" // 8
                               "wait 0.5\n" // 9
                               "capture at3\n" // 10
                               "settle\n" // 11
                               "capture settled\n"; // 12
    QTemporaryDir folder;
    const auto run = test::driveInto(TestMedia::counter720p(), script, folder.filePath("out"), {}, { "--window" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int shown = shownFrame(folder, "at0");
    EXPECT_GT(shown, 10) << "it played before Space";
    EXPECT_LT(shown, 200) << "held by the clip's end, not by the pause";
    for (const char* later : { "at1", "at2", "at3", "settled" })
        EXPECT_EQ(shownFrame(folder, later), shown) << later;
    EXPECT_TRUE(run.paused(11));
    EXPECT_EQ(frameAtPosition(run.position(11)), shown);

    // The pause out of playing (the engine's own): settled once, on the
    // frame shown.
    std::vector<double> settled;
    for (const auto& record : test::traceRecords(folder.filePath("out"))) {
        if (record.value("name", "") == "playhead.pauseSettled"
            && record.at("payload").value("pauseSource", "") == "engineProgress")
            settled.push_back(record.at("position").get<double>());
    }
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(frameAtPosition(settled.front()), shown) << settled.front();
}

} // namespace
} // namespace orvan
