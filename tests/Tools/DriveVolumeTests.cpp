// orvan-drive --window with real X keys on the volume: Down twice from the
// first launch's 100 leaves 90 on the engine, and the indicator slides in
// at its place at the video's right edge with "90%" and a white gauge,
// then slides away once the hide delay has passed after the release.
#include "DriveRun.hpp"
#include "TestMedia.hpp"
#include "Window/Views/HUD/VolumeIndicatorGeometry.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvan {
namespace {

using test::TestMedia;

QRectF rectOf(const nlohmann::json& values)
{
    return { values.at(0).get<double>(), values.at(1).get<double>(), values.at(2).get<double>(),
        values.at(3).get<double>() };
}

// The share of the gauge's column, over the lower four fifths of the
// frame, that is white.
double whiteShareOfGauge(const QImage& image, const QRectF& frame)
{
    const int x = static_cast<int>(std::floor(frame.right() - 2.5));
    int white = 0;
    int all = 0;
    for (int y = static_cast<int>(frame.top() + frame.height() * 0.2); y < static_cast<int>(frame.bottom()) - 3; ++y) {
        const QColor pixel = image.pixelColor(x, y);
        ++all;
        if (pixel.red() > 230 && pixel.green() > 230 && pixel.blue() > 230)
            ++white;
    }
    return all > 0 ? double(white) / all : 0;
}

TEST(DriveVolumeOnTheWindow, DownTwiceFromTheFirstLaunchGivesNinetyWithTheIndicatorThatThenSlidesAway)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const std::string script = "key Down\n" // 1
                               "key Down\n" // 2
                               "wait 0.6\n" // 3
                               "window-capture shown\n" // 4
                               "wait 1.5\n" // 5
                               "wait 2.5\n" // 6
                               "window-capture hidden\n"; // 7
    const auto run = test::driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    test::keepCaptures(output, "DriveVolume", { "shown", "hidden" });
    ASSERT_TRUE(run.lines.contains(3) && run.lines.contains(5) && run.lines.contains(6)) << run.out;

    const auto& shown = run.lines.at(3);
    EXPECT_EQ(shown.at("volume").get<double>(), 90);
    EXPECT_FALSE(shown.at("muted").get<bool>());
    const auto& indicator = shown.at("volumeIndicator");
    ASSERT_FALSE(indicator.is_null()) << run.out;
    EXPECT_EQ(indicator.at("label"), "90%");
    EXPECT_EQ(indicator.at("opacity").get<double>(), 1) << "the slide in is over";
    const QRectF videoArea = rectOf(indicator.at("videoArea"));
    const QRectF expected = VolumeIndicatorGeometry::frame(videoArea.size()).translated(videoArea.topLeft());
    const QRectF frame = rectOf(indicator.at("frame"));
    EXPECT_EQ(frame, expected);

    EXPECT_FALSE(run.lines.at(5).at("volumeIndicator").is_null()) << "within the hide delay";
    EXPECT_TRUE(run.lines.at(6).at("volumeIndicator").is_null()) << "gone after the delay and the slide";
    EXPECT_EQ(run.lines.at(6).at("volume").get<double>(), 90);

    const QImage shownImage(output.filePath("out/shown.png"));
    const QImage hiddenImage(output.filePath("out/hidden.png"));
    ASSERT_FALSE(shownImage.isNull());
    ASSERT_FALSE(hiddenImage.isNull());
    EXPECT_GT(whiteShareOfGauge(shownImage, frame), 0.9) << "the gauge's level, 90 % of its height";
    EXPECT_LT(whiteShareOfGauge(hiddenImage, frame), 0.1) << "nothing white there without it";
}

} // namespace
} // namespace orvan
