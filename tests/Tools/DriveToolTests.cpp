// orvan-drive on the generated clip: every request ends, the JSON lines say
// where each left the playback, and the captured pictures show the frames
// those positions name.
#include "DrawnFrameCode.hpp"
#include "DriveRun.hpp"
#include "LightPixels.hpp"
#include "TestMedia.hpp"
#include "ToolHelp.hpp"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::drawnFrameCode;
using test::drive;
using test::driveInto;
using test::DriveRun;
using test::driveWindow;
using test::keepCaptures;
using test::lightPixels;
using test::TestMedia;

// The frame code read in `picture` of the capture (the whole of it when
// none is given).
int capturedFrame(const QTemporaryDir& output, const std::string& name, QSize size = { 640, 360 },
    QRectF picture = {})
{
    const QImage captured(output.filePath("out/" + QString::fromStdString(name) + ".png"));
    EXPECT_EQ(captured.size(), size) << name;
    return captured.isNull() ? -1 : drawnFrameCode(captured, picture);
}

// The frame on screen at a position: the one whose interval holds it.
int frameAt(double position) { return static_cast<int>(std::floor(position * TestMedia::frameRate + 1e-6)); }

TEST(DriveTool, RunsEveryRequestToItsEndAndCapturesTheFramesItLeftOn)
{
    // Line numbers matter below.
    const std::string script = "# the whole vocabulary\n" // 1
                               "size 640 360\n" // 2
                               "seek 2 exact\n" // 3
                               "capture at50\n" // 4
                               "step forward 5\n" // 5
                               "capture at55\n" // 6
                               "step backward\n" // 7
                               "capture at54\n" // 8
                               "seek 6.2 exact   # between nothing: frame 155\n" // 9
                               "capture at155\n" // 10
                               "seek 4.1 keyframe\n" // 11
                               "capture keyframe\n" // 12
                               "scrub 3 4.5 7.2\n" // 13
                               "capture scrubbed\n" // 14
                               "speed 2\n" // 15
                               "play\n" // 16
                               "wait 0.5\n" // 17
                               "pause\n" // 18
                               "capture paused\n" // 19
                               "toggle\n" // 20
                               "wait 0.2\n" // 21
                               "toggle\n" // 22
                               "track -2 0.5\n" // 23
                               "settle\n" // 24
                               "capture tracked\n" // 25
                               "speed 1\n" // 26
                               "play\n" // 27
                               "seek 3 exact\n" // 28
                               "pause\n"; // 29
    QTemporaryDir output;
    const auto run = drive(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::pair<int, std::string>> requests { { 3, "seek 2 exact" }, { 4, "capture at50" },
        { 5, "step forward 5" }, { 6, "capture at55" }, { 7, "step backward" }, { 8, "capture at54" },
        { 9, "seek 6.2 exact" }, { 10, "capture at155" }, { 11, "seek 4.1 keyframe" }, { 12, "capture keyframe" },
        { 13, "scrub 3 4.5 7.2" }, { 14, "capture scrubbed" }, { 15, "speed 2" }, { 16, "play" }, { 17, "wait 0.5" },
        { 18, "pause" }, { 19, "capture paused" }, { 20, "toggle" }, { 21, "wait 0.2" }, { 22, "toggle" },
        { 23, "track -2 0.5" }, { 24, "settle" }, { 25, "capture tracked" }, { 26, "speed 1" }, { 27, "play" }, { 28, "seek 3 exact" },
        { 29, "pause" } };
    ASSERT_EQ(run.lines.size(), requests.size()) << run.out;
    for (const auto& [line, text] : requests) {
        const auto& record = run.lines.at(line);
        EXPECT_EQ(record.at("request"), text) << "line " << line;
        EXPECT_TRUE(record.at("position").is_number()) << record;
        EXPECT_GE(record.at("milliseconds").get<std::int64_t>(), 0) << record;
    }

    EXPECT_NEAR(run.position(3), 2, 1e-6);
    EXPECT_EQ(capturedFrame(output, "at50"), 50);
    EXPECT_NEAR(run.position(5), 2.2, 1e-6);
    EXPECT_EQ(capturedFrame(output, "at55"), 55);
    EXPECT_NEAR(run.position(7), 2.16, 1e-6);
    EXPECT_EQ(capturedFrame(output, "at54"), 54);
    EXPECT_NEAR(run.position(9), 6.2, 1e-6);
    EXPECT_EQ(capturedFrame(output, "at155"), 155);
    // A keyframe seek shows the keyframe (one every 2 s) at or before 4.1 s;
    // the paused seek settles between it and its target.
    EXPECT_GE(run.position(11), 4 - 1e-6);
    EXPECT_LE(run.position(11), 4.1 + 1e-6);
    EXPECT_EQ(capturedFrame(output, "keyframe"), 100);
    EXPECT_NEAR(run.position(13), 7.2, 1e-6);
    EXPECT_EQ(capturedFrame(output, "scrubbed"), 180);
    for (const int line : { 3, 5, 7, 9, 11, 13, 15, 18, 22, 23, 24, 26, 29 })
        EXPECT_TRUE(run.paused(line)) << "line " << line;
    for (const int line : { 16, 17, 20, 21, 27, 28 })
        EXPECT_FALSE(run.paused(line)) << "line " << line;
    // Half a second at twice the speed went about a second on.
    EXPECT_GT(run.position(18), 7.6);
    EXPECT_EQ(capturedFrame(output, "paused"), frameAt(run.position(18)));
    EXPECT_GT(run.position(22), run.position(18));
    EXPECT_LT(run.position(23), run.position(22)) << "tracking backward went back";
    EXPECT_EQ(capturedFrame(output, "tracked"), frameAt(run.position(24)));
    // A seek while playing ends playing on from its target.
    EXPECT_GE(run.position(28), 3);
    EXPECT_LT(run.position(28), 4);
    EXPECT_TRUE(std::filesystem::is_regular_file(output.filePath("out/trace.jsonl").toStdString()));
}

// The window's edge dragged while paused: the window takes the video's
// shape, the frame on show stays, and the next one comes at the new size.
TEST(DriveTool, ResizesTheWindowInTheVideosShapeAndKeepsTheFrameOnShow)
{
    const std::string script = "size 640 360\n" // 1
                               "seek 2 exact\n" // 2
                               "resize 800\n" // 3
                               "capture resized\n" // 4
                               "step forward\n" // 5
                               "capture stepped\n"; // 6
    QTemporaryDir output;
    const auto run = drive(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 5u) << run.out;
    EXPECT_NEAR(run.lines.at(3).at("position").get<double>(), 2, 1e-6);
    EXPECT_EQ(capturedFrame(output, "resized", { 800, 450 }), 50);
    EXPECT_EQ(capturedFrame(output, "stepped", { 800, 450 }), 51);
}

// Sound alone tracked both ways and paused: no frame is shown, so no rule of
// a shown frame judges its pauses.
TEST(DriveTool, TracksSoundAloneBothWaysToCleanPauses)
{
    QTemporaryDir output;
    const auto run = drive(TestMedia::tonePCM(), "seek 5 exact\ntrack -1 2\ntrack 2 1\ntrack 16 0.1\n", output);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(run.lines.size(), 4u) << run.out;
    for (const auto& [line, record] : run.lines) {
        EXPECT_TRUE(record.at("paused").get<bool>()) << line;
    }
    EXPECT_LT(run.lines.at(2).at("position").get<double>(), 5);
    EXPECT_GT(run.lines.at(3).at("position").get<double>(), run.lines.at(2).at("position").get<double>());
}

TEST(DriveTool, RefusesAMalformedScriptBeforeOpeningTheClipAndAJunkClip)
{
    struct Case {
        const char* name;
        std::filesystem::path clip;
        std::string script;
        std::string named;
    };
    const std::vector<Case> cases {
        { "a malformed line", TestMedia::counter720p(), "# fine\nplay\nstep forward zero\n", "script.txt:3:" },
        { "an unknown request", TestMedia::counter720p(), "play\njump 4\n", "script.txt:2:" },
        // Echoed with its control characters escaped, so a crafted script
        // cannot retitle or clear the terminal.
        { "an unknown request with control characters", TestMedia::counter720p(), "play\njump\x1B]0;owned\x07\x1B[2J 4\n",
            "script.txt:2: unknown request \"jump\\x1B]0;owned\\x07\\x1B[2J\"" },
        { "a junk clip", TestMedia::junk(), "play\n", TestMedia::junk().filename().string() },
        { "no clip", TestMedia::directory() / "missing.mp4", "play\n", "missing.mp4" },
        // Waits and tracking longer than a day would keep the driver from
        // ever ending.
        { "a wait of more than a day", TestMedia::counter720p(), "play\nwait 86401\n", "script.txt:2:" },
        { "tracking for more than a day", TestMedia::counter720p(), "track 2 1e9\n", "script.txt:1:" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir output;
        const auto run = drive(c.clip, c.script, output);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_TRUE(run.lines.empty()) << run.out;
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    }
}

std::string contents(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The exit status speaks of this run only: an output folder that cannot be
// written, or whose trace.jsonl is a link, ends the run with status 2 before
// any earlier trace could be judged; and a capture never writes through a
// link of its name.
TEST(DriveTool, JudgesOnlyATraceItWroteAndWritesThroughNoLink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path base = root.path().toStdString();
    const auto clean = driveInto(TestMedia::counterSmall(), "capture first\n", root.filePath("clean/out"));
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const auto cleanTrace = base / "clean/out/trace.jsonl";
    const std::string cleanText = contents(cleanTrace);
    ASSERT_FALSE(cleanText.empty());

    // A folder on a read-only file system, holding a clean trace: mounted so
    // in a namespace of the run's own, which no privilege writes through.
    std::filesystem::create_directories(base / "readOnly/out");
    std::filesystem::copy_file(cleanTrace, base / "readOnly/out/trace.jsonl");
    const QString readOnly = root.filePath("readOnly/out");
    if (QProcess::execute("unshare", { "--map-root-user", "--mount", "true" }) != 0)
        ADD_FAILURE() << "unshare cannot make a private mount namespace here";
    else {
        const auto run = driveInto(TestMedia::counterSmall(), "capture a\n", readOnly,
            { "unshare", "--map-root-user", "--mount", "sh", "-c",
                "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"", "sh", readOnly });
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("cannot write in " + readOnly.toStdString() + ": Read-only file system"), std::string::npos)
            << run.err;
        EXPECT_TRUE(run.lines.empty()) << run.out;
    }

    // trace.jsonl a link to a clean trace: the session cannot open, and the
    // trace the link leads to is neither judged nor touched.
    std::filesystem::create_directories(base / "linkedTrace/out");
    std::filesystem::create_symlink(cleanTrace, base / "linkedTrace/out/trace.jsonl");
    const auto linked = driveInto(TestMedia::counterSmall(), "capture a\n", root.filePath("linkedTrace/out"));
    EXPECT_EQ(linked.exitCode, 2) << linked.err;
    EXPECT_NE(linked.err.find("the trace session could not be opened at"), std::string::npos) << linked.err;
    EXPECT_EQ(contents(cleanTrace), cleanText);

    // A capture whose name is a link: the link is replaced by the picture,
    // and its target keeps what it held.
    std::filesystem::create_directories(base / "linkedCapture/out");
    std::ofstream(base / "precious.txt") << "precious";
    std::filesystem::create_symlink(base / "precious.txt", base / "linkedCapture/out/a.png");
    const auto captured = driveInto(TestMedia::counterSmall(), "capture a\n", root.filePath("linkedCapture/out"));
    EXPECT_EQ(captured.exitCode, 0) << captured.err;
    EXPECT_EQ(contents(base / "precious.txt"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(base / "linkedCapture/out/a.png"));
    EXPECT_FALSE(QImage(QString::fromStdString((base / "linkedCapture/out/a.png").string())).isNull());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base / "linkedCapture/out"), {}), 2)
        << "no temporary file is left";
}

// The names of the files a folder's files were opened under since the last
// call; the folder watched from construction on.
class OpenedFiles {
public:
    explicit OpenedFiles(const std::filesystem::path& folder)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ >= 0)
            ::inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN);
    }
    ~OpenedFiles()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool watching() const { return descriptor_ >= 0; }

    std::vector<std::string> take()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
            if (count <= 0)
                return names;
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.emplace_back(event->len ? event->name : "");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int descriptor_;
};

// A playlist or an edit list under a media file's name fails at once with
// its own reason, and the engine opens none of the files it names.
TEST(DriveTool, RefusesAListOfOtherFilesAtOnceWithoutOpeningThem)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "named");
    const auto named = base / "named/other.mp4";
    std::filesystem::copy_file(TestMedia::counterSmall(), named);
    const std::pair<const char*, std::string> lists[] = {
        { "playlist.mp4", "#EXTM3U\n" + named.string() + "\n" },
        { "edit-list.mp4", "# mpv EDL v0\n" + named.string() + "\n" },
    };
    OpenedFiles opened(base / "named");
    ASSERT_TRUE(opened.watching());
    for (const auto& [name, text] : lists) {
        SCOPED_TRACE(name);
        std::ofstream(base / name, std::ios::binary) << text;
        QElapsedTimer took;
        took.start();
        const auto run = driveInto(base / name, "capture a\n", root.filePath(QString(name) + ".out"));
        const auto elapsed = took.elapsed();
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(std::string(name) + " cannot be played: a list of other files, not a media file"),
            std::string::npos)
            << run.err;
        // The fault waited out the driver's 30 s for a load that never came;
        // the engine's refusal comes with the load, about 1.5 s after the
        // driver starts on an idle machine.
        EXPECT_LT(elapsed, 15000);
        std::cout << "[          ] " << name << " refused " << elapsed << " ms after the driver started\n";
        EXPECT_TRUE(opened.take().empty()) << "the engine opened a file the list names";
    }
    // The watch sees an open, so its silence above means something.
    std::ifstream(named).get();
    EXPECT_EQ(opened.take(), std::vector<std::string> { "other.mp4" });
}

// At the engine's slowest speed a clip of two frames a second shows its
// next frame only after 50 s: the play cannot end within the driver's 10 s,
// and the driver says so, with the playback's state, and stops there.
TEST(DriveTool, StopsWithStatus3AtARequestThatDoesNotEnd)
{
    QTemporaryDir output;
    const auto run = drive(TestMedia::twoFramesASecond(), "speed 0.01\nplay\npause\n", output);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("line 2: \"play\" did not end within 10 s"), std::string::npos) << run.err;
    EXPECT_EQ(run.lines.size(), 1u) << run.out;
    EXPECT_TRUE(run.lines.contains(1)) << run.out;
}

// A file opened over the playing one in the program's window: the request
// ends with the new file on screen, on its own background, playing from its
// start, and what follows drives the new file.
TEST(DriveTool, OpensAFileOverThePlayingOneInTheProgramsWindow)
{
    // Line numbers matter below.
    const std::string open = "open " + TestMedia::counter720pWarm().string() + "\n"; // 5
    const std::string script = "size 640 520\nplay\nwait 0.5\ncapture a\n" + open
        + "wait 0.6\n" // 6
          "capture b\n" // 7
          "pause\n" // 8
          "seek 4 exact\n" // 9
          "capture b4\n" // 10
          "window-capture whole\n"; // 11
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 10u) << run.out;
    // The video view's frame, of whatever size the window gave each file,
    // with the 16:9 picture fitted in it.
    const auto captured = [&](const std::string& name) {
        return QImage(output.filePath("out/" + QString::fromStdString(name) + ".png"));
    };
    const auto picture = [](const QImage& image) {
        const double scale = std::min(image.width() / 1280.0, image.height() / 720.0);
        return QRectF((image.width() - 1280 * scale) / 2, (image.height() - 720 * scale) / 2, 1280 * scale, 720 * scale);
    };
    const auto frame = [&](const std::string& name) {
        const QImage image = captured(name);
        return image.isNull() ? -1 : drawnFrameCode(image, picture(image));
    };
    const auto background = [&](const std::string& name) {
        const QImage image = captured(name);
        const QRectF area = picture(image);
        return image.pixelColor(static_cast<int>(area.left() + area.width() * 1000 / 1280),
            static_cast<int>(area.top() + area.height() * 200 / 720));
    };
    EXPECT_GT(frame("a"), 5) << "A played";
    EXPECT_LT(background("a").red(), background("a").blue()) << "A's cool background";
    const int b = frame("b");
    EXPECT_GT(b, 5) << "B plays from its start";
    EXPECT_LT(b, 40);
    EXPECT_GT(background("b").red(), background("b").blue()) << "B's warm background";
    EXPECT_EQ(frame("b4"), 100) << "requests after the open drive B";
    EXPECT_TRUE(run.paused(9));
}

// The program's window driven by X keys as a user types them: Space pauses
// the playing clip, period steps a frame, 5 goes to the middle, and period
// held runs on past the step while the server repeats it, then rests. The
// window's capture is the window, strips and all, at its size. The window
// is taller than the picture, which the control strip would cover the
// frame code of otherwise.
TEST(DriveTool, DrivesTheProgramsWindowByRealKeys)
{
    const std::string script = "size 640 480\n" // 1
                               "capture start\n" // 2
                               "play\n" // 3
                               "wait 0.5\n" // 4
                               "key space\n" // 5
                               "settle\n" // 6
                               "capture paused\n" // 7
                               "key period\n" // 8
                               "settle\n" // 9
                               "capture next\n" // 10
                               "key 5\n" // 11
                               "settle\n" // 12
                               "capture half\n" // 13
                               "hold period 1\n" // 14
                               "settle\n" // 15
                               "capture held\n" // 16
                               "wait 0.3\n" // 17
                               "capture rested\n" // 18
                               "window-capture whole\n" // 19
                               "seek 2 exact\n" // 20
                               "step forward\n" // 21
                               "capture stepped\n" // 22
                               "scrub 1 3\n" // 23
                               "capture scrubbed\n" // 24
                               "track 2 0.4\n" // 25
                               "capture tracked\n"; // 26
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 25u) << run.out;
    const auto frame = [&](const std::string& name) {
        return capturedFrame(output, name, { 640, 480 }, QRectF(0, 60, 640, 360));
    };

    EXPECT_EQ(frame("start"), 0);
    EXPECT_FALSE(run.paused(4));
    const int pausedAt = frame("paused");
    EXPECT_TRUE(run.paused(6));
    EXPECT_GT(pausedAt, 0) << "it played before Space";
    EXPECT_EQ(pausedAt, frameAt(run.position(6)));
    EXPECT_EQ(frame("next"), pausedAt + 1);
    // The middle of the 10 s clip.
    EXPECT_EQ(frame("half"), 125);
    const int held = frame("held");
    EXPECT_GT(held, 126) << "held past its first step";
    EXPECT_GT(run.lines.at(14).at("repeats").get<int>(), 0) << "the server repeats a held key";
    EXPECT_TRUE(run.paused(15));
    EXPECT_EQ(frame("rested"), held);
    const QImage whole(output.filePath("out/whole.png"));
    EXPECT_EQ(whole.size(), QSize(640, 480));
    // The requests of the script work on the program's window too, through
    // its own operations where it has them.
    EXPECT_EQ(frame("stepped"), 51);
    EXPECT_EQ(frame("scrubbed"), 75);
    EXPECT_TRUE(run.paused(24));
    const int tracked = frame("tracked");
    EXPECT_GT(tracked, 75) << "tracked forward from the scrub";
    EXPECT_EQ(tracked, frameAt(run.position(25)));
}

// Space while the clip plays in the program's window: the picture read back
// from the video view stands on one frame from the moment the key was taken
// (at once, then 0.5, 1 and 1.5 s later, and once the driver finds it
// settled), and the pause the trace settles out of playing names that frame.
TEST(DriveTool, SpaceWhilePlayingStandsOnTheFrameShownAndTheSettledPauseNamesIt)
{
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
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto frame = [&](const std::string& name) { return capturedFrame(output, name, { 1280, 720 }); };
    const int shown = frame("at0");
    EXPECT_GT(shown, 10) << "it played before Space";
    EXPECT_LT(shown, 200) << "held by the clip's end, not by the pause";
    for (const char* later : { "at1", "at2", "at3", "settled" })
        EXPECT_EQ(frame(later), shown) << later;
    EXPECT_TRUE(run.paused(11));
    EXPECT_EQ(frameAt(run.position(11)), shown);

    std::vector<double> settled;
    for (const auto& record : test::traceRecords(output.filePath("out"))) {
        if (record.value("name", "") == "playhead.pauseSettled"
            && record.at("payload").value("pauseSource", "") == "engineProgress")
            settled.push_back(record.at("position").get<double>());
    }
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(frameAt(settled.front()), shown) << settled.front();
}

// The window as the program sizes it for the clip it starts with: at the
// clip's size, centred on the 1920×1080 screen. Its corner dragged keeps
// the clip's shape, and the picture is drawn again at the new size; a
// double click on the video covers the screen without the title strip, and
// another gives back the frame the window had.
TEST(DriveTool, SizesTheProgramsWindowToTheClipKeepsItsShapeAndTogglesTheFullScreen)
{
    const std::string script = "seek 2.4 exact\n" // 1
                               "window-capture opened\n" // 2
                               "drag 1274 714 1474 774 0.5\n" // 3
                               "settle\n" // 4
                               "capture dragged\n" // 5
                               "move 700 300\n" // 6
                               "wait 0.5\n" // 7
                               "window-capture windowed\n" // 8
                               "click 640 300 2\n" // 9
                               "wait 0.5\n" // 10
                               "window-capture full\n" // 11
                               "capture full-picture\n" // 12
                               "click 640 300 2\n" // 13
                               "wait 0.5\n" // 14
                               "window-capture back\n"; // 15
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 15u) << run.out;
    const auto frameOf = [&](int line) { return run.lines.at(line).at("window").get<std::vector<int>>(); };
    EXPECT_EQ(frameOf(1), (std::vector<int> { 320, 180, 1280, 720 }));

    const auto dragged = frameOf(4);
    EXPECT_EQ(dragged[0], 320);
    EXPECT_EQ(dragged[1], 180);
    EXPECT_NEAR(dragged[2], 1480, 1);
    EXPECT_NEAR(dragged[3], dragged[2] * 9.0 / 16, 1) << "16:9 within a pixel";
    // Drawn again at the new size: the code of frame 60, one run of four
    // cells, reads through the strip's backdrop.
    EXPECT_EQ(capturedFrame(output, "dragged", { dragged[2], dragged[3] }), 60);

    EXPECT_EQ(frameOf(11), (std::vector<int> { 0, 0, 1920, 1080 }));
    EXPECT_EQ(frameOf(15), dragged) << "the frame it had";

    // The title strip's title and buttons, light over the dark picture,
    // show in the window (the pointer moved over the video shows them) and
    // not in the full screen.
    const auto titleStripLight = [&](const std::string& name) {
        const QImage shot(output.filePath("out/" + QString::fromStdString(name) + ".png"));
        const int width = shot.width();
        return lightPixels(shot, QRect(width / 2 - 100, 2, 200, 24)) + lightPixels(shot, QRect(width - 90, 0, 90, 28));
    };
    EXPECT_GT(titleStripLight("windowed"), 50);
    EXPECT_EQ(titleStripLight("full"), 0);
    EXPECT_GT(titleStripLight("back"), 50);
    EXPECT_EQ(QImage(output.filePath("out/full.png")).size(), QSize(1920, 1080));
    EXPECT_EQ(QImage(output.filePath("out/back.png")).size(), QSize(dragged[2], dragged[3]));
    keepCaptures(output, "drive-window-geometry", { "opened", "dragged", "windowed", "full", "back" });
}

// A key name the X server does not know fails as the script is read, before
// the clip is opened (a junk clip would fail otherwise); a click outside the
// window's rectangle as it is then (here, resized) fails when it is reached.
TEST(DriveTool, RefusesAnUnknownKeyAtOnceAndAClickOutsideTheWindowWhenReached)
{
    QTemporaryDir unknown;
    const auto refused = driveWindow(TestMedia::junk(), "play\nkey Rihgt\n", unknown);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("script.txt:2: key takes"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("\"Rihgt\""), std::string::npos) << refused.err;

    QTemporaryDir outside;
    const auto run = driveWindow(TestMedia::counter720p(),
        "size 640 360\nresize 800\nclick 790 200\nclick 800 200\ncapture never\n", outside);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("line 4: \"click 800 200\" points outside the window, which is 800x"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.lines.size(), 2u) << run.out;
    EXPECT_TRUE(run.lines.contains(3)) << run.out;
}

// The controls of the playing clip in the window at its size: a move
// shows the strip and the title strip, which are gone 3 s after it; the
// pointer resting on the strip keeps them, and leaving the window takes
// them at once.
TEST(DriveTool, ShowsTheControlsOnAMoveUntilTheyHideOrThePointerLeaves)
{
    // A capture shows what the window has drawn by then, and a hide fades
    // for a third of a second: each capture waits for those.
    const std::string script = "play\n" // 1
                               "move 640 300\n" // 2
                               "wait 0.2\n" // 3
                               "window-capture moved\n" // 4
                               "wait 3.3\n" // 5
                               "window-capture later\n" // 6
                               "move 640 690\n" // 7
                               "move 660 700\n" // 8
                               "wait 5\n" // 9
                               "window-capture resting\n" // 10
                               "move 1400 300\n" // 11
                               "wait 0.5\n" // 12
                               "window-capture left\n" // 13
                               "pause\n"; // 14
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << "\n(1: the trace has issues)";
    ASSERT_EQ(run.lines.size(), 14u) << run.out;
    const auto shot = [&](const std::string& name) {
        const QImage image(output.filePath("out/" + QString::fromStdString(name) + ".png"));
        EXPECT_EQ(image.size(), QSize(1280, 720)) << name;
        return image;
    };
    // The title and the buttons at the top; the strip's time labels and
    // timeline at the bottom, right of the frame code's cells.
    const auto titleStrip = [&](const std::string& name) {
        const QImage image = shot(name);
        return lightPixels(image, QRect(540, 2, 200, 24)) + lightPixels(image, QRect(1190, 0, 90, 28));
    };
    const auto strip = [&](const std::string& name) { return lightPixels(shot(name), QRect(560, 660, 720, 60)); };
    EXPECT_GT(titleStrip("moved"), 50);
    EXPECT_GT(strip("moved"), 50);
    EXPECT_EQ(titleStrip("later"), 0);
    EXPECT_EQ(strip("later"), 0);
    EXPECT_GT(titleStrip("resting"), 50) << "5 s on the strip";
    EXPECT_GT(strip("resting"), 50);
    EXPECT_EQ(titleStrip("left"), 0) << "at once, not after the delay";
    EXPECT_EQ(strip("left"), 0);
    keepCaptures(output, "drive-window-controls", { "moved", "later", "resting", "left" });
}

// With the controls gone nothing covers the picture, and the view draws it
// into a native surface of its own: the window's pixels show the clip
// playing on, and a step's frame is the same on screen as in the view.
TEST(DriveTool, TheScreenShowsThePlayingAndTheSteppedFrameWithNothingOverThePicture)
{
    const std::string script = "play\n" // 1
                               "move 640 300\n" // 2
                               "wait 3.6\n" // 3
                               "window-capture playing\n" // 4
                               "wait 0.6\n" // 5
                               "window-capture later\n" // 6
                               "pause\n" // 7
                               "step forward\n" // 8
                               "window-capture stepped\n" // 9
                               "capture drawn\n"; // 10
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::counter720p(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err << "\n(1: the trace has issues)";
    ASSERT_EQ(run.lines.size(), 10u) << run.out;
    const auto shot = [&](const std::string& name) {
        return QImage(output.filePath("out/" + QString::fromStdString(name) + ".png"));
    };
    const QImage playing = shot("playing");
    const QImage later = shot("later");
    ASSERT_EQ(playing.size(), QSize(1280, 720));
    EXPECT_EQ(lightPixels(playing, QRect(560, 660, 720, 60)), 0) << "the strip is gone";
    const int first = drawnFrameCode(playing);
    EXPECT_GT(first, 50);
    EXPECT_GE(drawnFrameCode(later), first + 8) << "0.6 s later, at 25 frames a second";
    EXPECT_EQ(drawnFrameCode(shot("stepped")), drawnFrameCode(shot("drawn"), QRectF(0, 0, 1280, 720)));
    keepCaptures(output, "drive-window-surface", { "playing", "later", "stepped", "drawn" });
}

// The lowest row of the subtitle line's left half, white on the plain
// picture: none without one. Left of the strip's glyph, a row of the
// strip crosses at most two of its marks there.
int subtitleBottomRow(const QImage& image)
{
    for (int y = image.height() - 1; y > image.height() / 3; --y) {
        if (lightPixels(image, QRect(200, y, 130, 1)) >= 3)
            return y;
    }
    return -1;
}

// Over the strip the line rises by the strip's share of the picture: 60 of
// 540 points is 80 of 720 lines, sub-pos 89, 11 % of 540 rows; and it is
// back on its rows soon after the strip has gone.
TEST(DriveTool, LiftsTheSubtitleLineAboveTheStripWhileItShows)
{
    // A move first: the controls the open may have left up go 3 s after it.
    const std::string script = "subtitles show\n" // 1
                               "move 360 200\n" // 2
                               "wait 3.6\n" // 3
                               "window-capture low\n" // 4
                               "move 400 220\n" // 5
                               "wait 0.3\n" // 6
                               "window-capture raised\n" // 7
                               "move 900 200\n" // 8
                               "wait 0.6\n" // 9
                               "window-capture back\n"; // 10
    QTemporaryDir output;
    const auto run = driveWindow(TestMedia::plainSubtitleLine(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 10u) << run.out;
    const auto bottom = [&](const std::string& name) {
        const QImage image(output.filePath("out/" + QString::fromStdString(name) + ".png"));
        EXPECT_EQ(image.size(), QSize(720, 540)) << name;
        return subtitleBottomRow(image);
    };
    const int low = bottom("low");
    ASSERT_GT(low, 0) << "a subtitle line";
    EXPECT_NEAR(low - bottom("raised"), 59, 6);
    EXPECT_NEAR(bottom("back"), low, 1);
    keepCaptures(output, "drive-window-subtitles", { "low", "raised", "back" });
}

TEST(DriveTool, AnswersHelpWithItsUsageAndExitStatuses)
{
    test::expectHelpExplainsExitStatuses(ORVAN_DRIVE_TOOL, "usage: orvan-drive [--window] [--policy FILE] CLIP SCRIPT OUTDIR",
        { 0, 1, 2, 3 });
}

} // namespace
} // namespace orvan
