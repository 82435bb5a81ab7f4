// orvan-drive --window with real X clicks on the video of the 720p counter
// clip: a click while paused plays at once, one while playing pauses a
// fifth of a second later, and a double click while playing never stops
// the picture and covers the screen. The frames are read from the captured
// pixels, the times from the trace.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

int frameOfCapture(const QTemporaryDir& output, const std::string& name)
{
    const QImage captured(output.filePath("out/" + QString::fromStdString(name) + ".png"));
    return captured.isNull() ? -1 : test::drawnFrameCode(captured);
}

// The trace's records of the names, in order, as (name, monotonic time).
std::vector<std::pair<std::string, double>> timedRecords(const QTemporaryDir& output, const std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, double>> found;
    for (const auto& record : test::traceRecords(output.filePath("out"))) {
        const std::string name = record.value("name", "");
        if (std::ranges::find(names, name) != names.end())
            found.emplace_back(name, record.value("monotonicTime", 0.0));
    }
    return found;
}

TEST(DriveClicksOnTheWindow, AClickPlaysAtOnceOrPausesAFifthLaterAndADoubleClickNeverStopsThePicture)
{
    // Off the strip, in the upper half of the picture.
    const std::string script = "click 640 300\n" // 1: paused, plays at once
                               "wait 1\n" // 2
                               "capture playing\n" // 3
                               "click 640 300\n" // 4: playing, pauses 0.2 s later
                               "wait 0.6\n" // 5
                               "capture paused\n" // 6
                               "wait 0.5\n" // 7
                               "capture still\n" // 8
                               "click 640 300\n" // 9: plays again
                               "wait 0.5\n" // 10
                               "capture before\n" // 11
                               "click 640 300 2 apart 0.08\n" // 12: a hand's double click
                               "wait 0.6\n" // 13
                               "capture full\n" // 14
                               "wait 0.6\n" // 15
                               "capture later\n"; // 16
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_EQ(run.lines.size(), 16u) << run.out;

    const int playing = frameOfCapture(output, "playing");
    EXPECT_GT(playing, 10) << "it played after the first click";
    EXPECT_FALSE(run.paused(3));
    const int paused = frameOfCapture(output, "paused");
    EXPECT_GT(paused, playing);
    EXPECT_EQ(frameOfCapture(output, "still"), paused) << "the second click stopped the code";
    EXPECT_TRUE(run.paused(8));

    const int before = frameOfCapture(output, "before");
    const int full = frameOfCapture(output, "full");
    const int later = frameOfCapture(output, "later");
    EXPECT_GT(before, paused);
    EXPECT_GT(full, before) << "the double click did not stop the code";
    EXPECT_GT(later, full);
    EXPECT_FALSE(run.paused(13));
    EXPECT_FALSE(run.paused(16));
    EXPECT_EQ(run.lines.at(13).at("window"), nlohmann::json({ 0, 0, 1920, 1080 })) << "presentation mode";
    EXPECT_EQ(QImage(output.filePath("out/full.png")).size(), QSize(1920, 1080));

    // Each click's toggle after its record: at once while paused, 0.2 s
    // later while playing; the double click's first click toggles nothing.
    const auto records = timedRecords(output, { "video.clicked", "playPause.activated", "play.activated", "pause.activated" });
    std::vector<std::pair<std::string, double>> clicks;
    for (const auto& record : records) {
        if (record.first == "video.clicked" || record.first == "playPause.activated")
            clicks.push_back(record);
    }
    ASSERT_EQ(clicks.size(), 7u) << "four clicks, three toggles";
    const std::vector<std::string> order { "video.clicked", "playPause.activated", "video.clicked",
        "playPause.activated", "video.clicked", "playPause.activated", "video.clicked" };
    for (std::size_t index = 0; index < order.size(); ++index)
        EXPECT_EQ(clicks[index].first, order[index]) << index;
    EXPECT_LT(clicks[1].second - clicks[0].second, 0.05) << "paused: at once";
    EXPECT_NEAR(clicks[3].second - clicks[2].second, 0.2, 0.05) << "playing: a fifth of a second later";
    EXPECT_LT(clicks[5].second - clicks[4].second, 0.05);
    // Nothing paused the playback after the double click.
    for (const auto& record : records) {
        if (record.second > clicks[6].second) {
            EXPECT_NE(record.first, "pause.activated");
        }
    }
}

} // namespace
} // namespace orvan
