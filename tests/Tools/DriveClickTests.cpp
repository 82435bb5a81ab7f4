// orvan-drive --window with real X clicks on the video of the 720p counter
// clip: a click while paused plays at once, one while playing pauses a
// fifth of a second later, and a double click while playing never stops
// the picture and covers the screen; without media a click does nothing.
// The frames are read from the captured pixels, the times from the trace.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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
    // Off the strip, in the upper half of the picture. Three clicks while
    // playing, for the wait's length as the timer keeps it.
    const std::string script = "click 640 300\n" // 1: paused, plays at once
                               "wait 1\n" // 2
                               "capture playing\n" // 3
                               "click 640 300\n" // 4: playing, pauses 0.2 s later
                               "wait 0.6\n" // 5
                               "capture paused\n" // 6
                               "wait 0.5\n" // 7
                               "capture still\n" // 8
                               "click 640 300\n" // 9
                               "wait 0.5\n" // 10
                               "click 640 300\n" // 11
                               "wait 0.6\n" // 12
                               "click 640 300\n" // 13
                               "wait 0.5\n" // 14
                               "click 640 300\n" // 15
                               "wait 0.6\n" // 16
                               "click 640 300\n" // 17: plays again
                               "wait 0.5\n" // 18
                               "capture before\n" // 19
                               "click 640 300 2 apart 0.08\n" // 20: a hand's double click
                               "wait 0.6\n" // 21
                               "capture full\n" // 22
                               "wait 0.6\n" // 23
                               "capture later\n" // 24
                               "close\n" // 25: no media
                               "click 100 100\n" // 26
                               "wait 0.6\n"; // 27
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_EQ(run.lines.size(), 27u) << run.out;

    const int playing = frameOfCapture(output, "playing");
    EXPECT_GT(playing, 10) << "it played after the first click";
    EXPECT_FALSE(run.paused(3));
    const int paused = frameOfCapture(output, "paused");
    EXPECT_GT(paused, playing);
    EXPECT_EQ(frameOfCapture(output, "still"), paused) << "the second click stopped the code";
    EXPECT_TRUE(run.paused(8));
    for (const int line : { 12, 16 })
        EXPECT_TRUE(run.paused(line)) << line;

    const int before = frameOfCapture(output, "before");
    const int full = frameOfCapture(output, "full");
    const int later = frameOfCapture(output, "later");
    EXPECT_GT(before, paused);
    EXPECT_GT(full, before) << "the double click did not stop the code";
    EXPECT_GT(later, full);
    EXPECT_FALSE(run.paused(21));
    EXPECT_FALSE(run.paused(24));
    EXPECT_EQ(run.lines.at(21).at("window"), nlohmann::json({ 0, 0, 1920, 1080 })) << "presentation mode";
    EXPECT_EQ(QImage(output.filePath("out/full.png")).size(), QSize(1920, 1080));

    // Each click's toggle follows its record: at once while paused, 0.2 s
    // later while playing; the double click's first click toggles nothing.
    const auto records
        = timedRecords(output, { "video.clicked", "playPause.activated", "play.activated", "pause.activated" });
    std::vector<std::pair<std::string, double>> clicks;
    for (const auto& record : records) {
        if (record.first == "video.clicked" || record.first == "playPause.activated")
            clicks.push_back(record);
    }
    ASSERT_EQ(clicks.size(), 15u) << "eight clicks, seven toggles, and the click without media is none";
    for (std::size_t index = 0; index < clicks.size(); ++index)
        EXPECT_EQ(clicks[index].first, index % 2 == 0 ? "video.clicked" : "playPause.activated") << index;
    std::vector<double> waits;
    for (std::size_t index = 0; index + 1 < clicks.size(); index += 2) {
        const double delay = clicks[index + 1].second - clicks[index].second;
        if (index % 4 == 0) {
            EXPECT_LT(delay, 0.05) << "paused, click " << index / 2 + 1 << ": at once";
        } else {
            // Never before the wait is over.
            EXPECT_GE(delay, 0.19) << "playing, click " << index / 2 + 1;
            waits.push_back(delay);
        }
    }
    // A loaded machine may run the timer late, never early: the shortest
    // of three is the wait the program keeps.
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_NEAR(std::ranges::min(waits), 0.2, 0.05) << "the shortest of three waits while playing";
    // Nothing paused the playback after the double click.
    for (const auto& record : records) {
        if (record.second > clicks.back().second) {
            EXPECT_NE(record.first, "pause.activated");
        }
    }
}

} // namespace
} // namespace orvan
