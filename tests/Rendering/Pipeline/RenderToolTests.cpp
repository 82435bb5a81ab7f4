// orvan-render on the generated clip: every PNG it writes shows the frame
// that the trace says was drawn for that publication.
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "ToolHelp.hpp"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace orvan {
namespace {

using test::drawnFrameCode;
using test::TestMedia;

// The sampled position of each publication drawn on the main surface.
std::map<std::uint64_t, std::optional<double>> drawnPublications(const std::filesystem::path& trace)
{
    // Keyed by serial, with an empty optional for a serial that was drawn but has no recorded
    // position. Callers can so tell a missing draw from a draw without a position.
    std::map<std::uint64_t, std::optional<double>> drawn;
    std::ifstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions turned off, a line that is not valid JSON comes back as a discarded
        // value. That has to be tested before value() is called, because value() throws on
        // anything but an object.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded() || record.value("name", "") != "render.draw")
            continue;
        const auto& payload = record.at("payload");
        if (payload.at("surface") != "main")
            continue;
        const auto serial = payload.at("drawnSerial").get<std::uint64_t>();
        const auto& position = payload.at("drawnSerialSampledTimePos");
        // One serial can be drawn several times. A number overwrites what is stored, while a draw
        // without one only fills a gap: 3.6 followed by null stays 3.6, and null followed by 3.6
        // becomes 3.6.
        if (position.is_number())
            drawn[serial] = position.get<double>();
        else
            drawn.try_emplace(serial, std::nullopt);
    }
    return drawn;
}

TEST(RenderTool, WritesTheDrawnFramesWithTheirTrace)
{
    QTemporaryDir output;
    QProcess tool;
    tool.start(ORVAN_RENDER_TOOL, { QString::fromStdString(TestMedia::counter720p().string()), output.path(), "--frames", "8", "--start", "3.6", "--size", "640x360", "--timeout", "90" });
    // start() returns before the tool has run, so the exit code, the trace and the pictures mean
    // something only after this wait. The limit is in milliseconds, two minutes in all.
    ASSERT_TRUE(tool.waitForFinished(120000)) << "the tool did not finish";
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const std::filesystem::path folder = output.path().toStdString();
    const auto drawn = drawnPublications(folder / "trace.jsonl");
    int pictures = 0;
    std::set<int> frames;
    // The directory is listed in no particular order, so each picture is checked by the serial in
    // its own name and the order is left to the set of frames.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".png")
            continue;
        ++pictures;
        ASSERT_EQ(name.rfind("serial-", 0), 0u) << name;
        // Seven is the length of "serial-", which the line above has just checked. stoull stops at
        // the first character that is not a digit, so "serial-12.png" gives 12.
        const auto serial = std::stoull(name.substr(7));
        const auto found = drawn.find(serial);
        ASSERT_NE(found, drawn.end()) << name << " has no draw on the main surface in the trace";
        // The optional is dereferenced below, so an empty one must end the test here.
        ASSERT_TRUE(found->second) << name << " was drawn without a recorded position";
        const QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_EQ(image.size(), QSize(640, 360)) << name;
        // Rounding absorbs the floating-point error of the product. At 25 frames a second 3.64 s
        // is frame 91, which truncation could turn into 90.
        const int expected = static_cast<int>(std::lround(*found->second * TestMedia::frameRate));
        EXPECT_EQ(drawnFrameCode(image), expected) << name << " at " << *found->second << " s";
        frames.insert(expected);
    }
    EXPECT_EQ(pictures, 8);
    // A picture can match its own record and still repeat a neighbour. The set drops duplicates,
    // so eight entries mean eight different frames, and its first entry is the lowest: 3.6 s times
    // 25 is 90.
    EXPECT_EQ(frames.size(), 8u) << "each step drew a frame of its own";
    EXPECT_EQ(*frames.begin(), 90) << "the first frame is the one at the start";
}

TEST(RenderTool, StopsAtTheEndOfTheClip)
{
    // The short clip has 50 frames: from 1.8 s on, five of them.
    QTemporaryDir output;
    QProcess tool;
    // The environment given to the process replaces the inherited one, so it starts as a copy and
    // loses just the log setting, which would otherwise come in from the shell that runs the
    // tests.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ORVAN_LOG");
    tool.setProcessEnvironment(environment);
    // 1.8 s is frame 45, which leaves 45 to 49, fewer than the 20 asked for. Running out of clip
    // must still count as success.
    tool.start(ORVAN_RENDER_TOOL, { QString::fromStdString(TestMedia::counterSmall().string()), output.path(), "--frames", "20", "--start", "1.8", "--timeout", "90" });
    ASSERT_TRUE(tool.waitForFinished(120000)) << "the tool did not finish";
    // Reading empties the buffer, so the text is kept for both the exit check and the comparison
    // below.
    const auto errors = tool.readAllStandardError().toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << errors;
    // What the engine and the libraries say while they probe the machine is
    // for the debug log, which is off.
    EXPECT_EQ(errors, "");
    EXPECT_NE(tool.readAllStandardOutput().indexOf("the clip ended after 5 of the 20 frame(s)"), -1);
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output.path().toStdString()))
        pictures += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(pictures, 5);
}

TEST(RenderTool, AnswersHelpWithItsUsage)
{
    test::expectHelpExplainsExitStatuses(ORVAN_RENDER_TOOL, "usage: orvan-render", { 0, 1, 2, 3, 4 });
}

// The probe's line is written as it stands, with no log prefix before it.
TEST(RenderTool, WritesTheHDRProbeLineAsItStands)
{
    QTemporaryDir output;
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVAN_HDR_PROBE", "1");
    tool.setProcessEnvironment(environment);
    tool.start(ORVAN_RENDER_TOOL, { QString::fromStdString(TestMedia::counter720p().string()), output.path(), "--frames", "1", "--size", "320x180", "--timeout", "90" });
    ASSERT_TRUE(tool.waitForFinished(120000)) << "the tool did not finish";
    const auto errors = tool.readAllStandardError().toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << errors;
    int probes = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        // Other output on standard error is allowed here. The search finds the probe's text
        // anywhere in a line, and the check below then wants it at the very start, so a prefixed
        // line is counted and fails.
        if (line.find("HDR peak=") == std::string::npos)
            continue;
        ++probes;
        EXPECT_EQ(line.rfind("Orvan HDR peak=", 0), 0u) << line;
    }
    // Without this count a run that printed no probe line would pass, as the loop would have
    // checked nothing.
    EXPECT_GT(probes, 0) << errors;
}

} // namespace
} // namespace orvan
