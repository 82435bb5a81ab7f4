// The window's scroll gestures end to end: orvan-drive turns the X server's
// wheel over the program's own window on the 10 s counter clip, paused, and
// the frames are read back from the video view's drawn picture; the volume
// comes with each request's line.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

int frame(const QTemporaryDir& folder, const std::string& name)
{
    const QImage captured(folder.filePath("out/" + QString::fromStdString(name) + ".png"));
    return captured.isNull() ? -1 : test::drawnFrameCode(captured);
}

// Four notches to the right scrub 100 points: on a clip this short one
// strip width (the window's) spans all of it, so they move 100 / width of
// its 10 s, at 25 frames a second. The wheel then sets the volume, a notch
// 5 either way, and the gestures pass the trace's checks.
TEST(DriveGestures, NotchesAcrossScrubByTheStripAndUpAndDownSetTheVolume)
{
    QTemporaryDir folder;
    const std::vector<std::string> script {
        "seek 2 exact", // 1
        "settle",
        "capture before",
        "scroll 400 200 right 4", // 4
        "settle", // 5
        "capture after",
        "wait 0.5", // 7
        "scroll 400 200 down 2",
        "wait 0.5", // 9
        "scroll 400 200 up 2",
        "wait 0.5", // 11
    };
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    const auto run = test::driveWindow(TestMedia::counter720p(), text, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const int before = frame(folder, "before");
    const double width = run.lines.at(5).at("window").at(2).get<double>();
    ASSERT_GT(width, 0);
    const double expected = before + 100 * 10 / width * 25;
    EXPECT_NEAR(frame(folder, "after"), expected, 1) << "from " << before << " on a strip " << width << " wide";
    EXPECT_TRUE(run.paused(5));

    const double volume = run.lines.at(7).at("volume").get<double>();
    const double lowered = std::max(0.0, volume - 10);
    EXPECT_NEAR(run.lines.at(9).at("volume").get<double>(), lowered, 0.01);
    EXPECT_NEAR(run.lines.at(11).at("volume").get<double>(), std::min(100.0, lowered + 10), 0.01);

    std::vector<double> deltas;
    for (const auto& record : test::traceRecords(folder.filePath("out"))) {
        if (record.value("name", "") != "timeline.scrollDelta")
            continue;
        EXPECT_EQ(record.value("category", ""), "input");
        deltas.push_back(record.at("payload").at("delta").get<double>());
        EXPECT_NEAR(record.at("payload").at("mediaSeconds").get<double>(), 25 * 10 / width, 1e-9);
    }
    EXPECT_EQ(deltas, (std::vector<double> { 25, 25, 25, 25 }));
}

} // namespace
} // namespace orvan
