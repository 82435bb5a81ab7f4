// orvan-render's step mode on a transport stream: each frame is sought as the
// player seeks, so the first five drawn are frames 0 to 4.
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvan {
namespace {

using test::drawnFrameCode;
using test::TestMedia;

TEST(RenderTool, StepModeOnATransportStreamWritesItsFirstFrames)
{
    const auto clips = TestMedia::containerClips();
    const auto ts = std::find_if(clips.begin(), clips.end(), [](const auto& clip) { return clip.path.extension() == ".ts"; });
    ASSERT_NE(ts, clips.end());
    QTemporaryDir output;
    QProcess tool;
    tool.start(ORVAN_RENDER_TOOL,
        { QString::fromStdString(ts->path.string()), output.filePath("out"), "--frames", "5", "--size", "640x360" });
    ASSERT_TRUE(tool.waitForFinished(240000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // serial-<publication serial>.png, in the order drawn.
    std::vector<std::pair<int, int>> frames;
    for (const auto& name : QDir(output.filePath("out")).entryList({ "serial-*.png" })) {
        const int serial = name.mid(7, name.size() - 11).toInt();
        frames.emplace_back(serial, drawnFrameCode(QImage(output.filePath("out/" + name))));
    }
    std::sort(frames.begin(), frames.end());
    std::vector<int> codes;
    for (const auto& [serial, code] : frames)
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int> { 0, 1, 2, 3, 4 })) << ts->name;
}

} // namespace
} // namespace orvan
