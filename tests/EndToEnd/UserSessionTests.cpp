// The installed program as a user meets it: started from a shell on the X
// display with a session bus of its own, driven by real X key and pointer
// events (xdotool), and judged by what the screen shows (the frame code
// burned into each picture, read from the window's pixels) and by the trace
// sessions it records. Each stage saves a screenshot.
#include "PrivateBus.hpp"
#include "ProgramAlert.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace orvan {
namespace {

using test::TestMedia;

struct Run {
    int status = -1;
    std::string output;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    int milliseconds = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    return result;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > milliseconds)
            return false;
        QTest::qWait(40);
    }
    return true;
}

QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// How a clip carries its frame code: the width of its picture and the side of
// a code cell in it, the cells along the bottom edge, bit 0 at the left.
struct CodedPicture {
    double width;
    double height;
    double cell;
};
constexpr CodedPicture twoMinutesPicture { 640, 360, 20 };
constexpr CodedPicture smallPicture { 320, 240, 40 };

// The picture fitted into the window, centred.
QRectF fittedPicture(QSizeF window, const CodedPicture& picture)
{
    const double scale = std::min(window.width() / picture.width, window.height() / picture.height);
    const QSizeF size(picture.width * scale, picture.height * scale);
    return QRectF(QPointF((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
}

// The frame number the picture shows in the image of the window; -1 when a
// cell is neither clearly white nor clearly dark (no picture, a fade, the
// controls over it).
int frameCode(const QImage& image, const CodedPicture& picture)
{
    if (image.isNull())
        return -1;
    const QRectF area = fittedPicture(image.size(), picture);
    const double scale = area.width() / picture.width;
    const int bits = std::min(12, static_cast<int>(picture.width / picture.cell));
    const int y = static_cast<int>(area.bottom() - picture.cell * scale / 2);
    int code = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const int x = static_cast<int>(area.left() + (bit + 0.5) * picture.cell * scale);
        const int red = qRed(image.pixel(x, y));
        if (red > 200)
            code |= 1 << bit;
        else if (red > 90)
            return -1;
    }
    return code;
}

// A user's desktop: the program installed into a prefix of its own with a
// policy that records trace sessions, a home and XDG folders of its own, the
// test's X display and a session bus of its own.
class UserDesktop {
public:
    UserDesktop()
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment_.insert("HOME", text(root_ / "home"));
        for (const auto& [name, folder] : { std::pair { "XDG_CONFIG_HOME", ".config" },
                 { "XDG_STATE_HOME", ".local/state" }, { "XDG_DATA_HOME", ".local/share" },
                 { "XDG_CACHE_HOME", ".cache" } }) {
            std::filesystem::create_directories(root_ / "home" / folder);
            environment_.insert(name, text(root_ / "home" / folder));
        }
        environment_.remove("ORVAN_LOG");
    }

    // Installs the build and turns the trace on in the installed policy.
    bool install()
    {
        const Run installed
            = run("cmake", { "--install", ORVAN_BUILD_DIR, "--prefix", text(prefix()) }, environment_, 240000);
        if (installed.status != 0) {
            ADD_FAILURE() << installed.output;
            return false;
        }
        const auto policyFile = prefix() / "share/orvan/AppPolicy.json";
        auto policy = nlohmann::json::parse(std::ifstream(policyFile));
        policy["experimental"]["playbackDiagnostics"] = true;
        std::ofstream(policyFile) << policy.dump(2);
        return !bus_.address().isEmpty() && std::filesystem::is_regular_file(program());
    }

    std::filesystem::path prefix() const { return root_ / "prefix"; }
    std::filesystem::path program() const { return prefix() / "bin/orvan"; }
    std::filesystem::path traceFolder() const { return root_ / "home/.local/state/Orvan/Logs"; }

    // Starts the player (with the file, when given) from a shell.
    bool start(const std::optional<std::filesystem::path>& file)
    {
        player_.setProcessEnvironment(environment_);
        player_.start(text(program()), file ? QStringList { text(*file) } : QStringList {});
        return player_.waitForStarted(10000);
    }
    QProcess& player() { return player_; }

    // Another launch, run to its end; its status, or -1 when it outlived the time.
    int launch(const QStringList& arguments, int milliseconds = 10000)
    {
        return run(text(program()), arguments, environment_, milliseconds).status;
    }

    std::optional<xcb_window_t> window() { return windows_.mainWindow(player_.processId()); }
    std::string title()
    {
        const auto shown = window();
        return shown ? windows_.title(*shown) : std::string();
    }
    std::optional<std::array<int, 4>> frame()
    {
        const auto shown = window();
        return shown ? windows_.frame(*shown) : std::nullopt;
    }
    // A window the player shows beside its main one (an alert, a panel).
    std::optional<xcb_window_t> alert() { return windows_.find(player_.processId()); }

    // What the screen shows of the player's window.
    QImage shot()
    {
        const auto shown = frame();
        if (!shown)
            return {};
        const auto [x, y, width, height] = *shown;
        return QGuiApplication::primaryScreen()->grabWindow(0, x, y, width, height).toImage();
    }
    void save(const QImage& image, const std::string& name)
    {
        const auto folder = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "end-to-end";
        std::filesystem::create_directories(folder);
        image.save(text(folder / (name + ".png")));
    }

    // The frame the window shows now.
    int code(const CodedPicture& picture = twoMinutesPicture) { return frameCode(shot(), picture); }
    // The frame the window shows once two reads 0.3 s apart agree; -1 when
    // the picture never comes to rest.
    int restingCode(const CodedPicture& picture = twoMinutesPicture, int milliseconds = 10000)
    {
        int resting = -1;
        waitFor(
            [&] {
                const int first = code(picture);
                QTest::qWait(300);
                const int second = code(picture);
                resting = first >= 0 && first == second ? first : -1;
                return resting >= 0;
            },
            milliseconds);
        return resting;
    }
    // Waits until the window shows the frame (within the tolerance).
    int awaitCode(int expected, int tolerance = 0, const CodedPicture& picture = twoMinutesPicture)
    {
        int shown = -1;
        waitFor(
            [&] {
                shown = restingCode(picture, 3000);
                return shown >= 0 && std::abs(shown - expected) <= tolerance;
            },
            10000);
        return shown;
    }

    // xdotool with the arguments, against the display's focused window.
    bool xdotool(const QStringList& arguments)
    {
        const Run done = run("xdotool", arguments, environment_, 20000);
        if (done.status != 0)
            ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << done.output;
        return done.status == 0;
    }
    bool focus(xcb_window_t window) { return xdotool({ "windowfocus", "--sync", QString::number(window) }); }
    bool focusPlayer()
    {
        const auto shown = window();
        return shown && focus(*shown);
    }
    bool key(const QString& name) { return xdotool({ "key", "--delay", "60", name }); }
    // The key held down for the time, then let go.
    bool hold(const QString& name, int milliseconds)
    {
        if (!xdotool({ "keydown", name }))
            return false;
        QTest::qWait(milliseconds);
        return xdotool({ "keyup", name });
    }

    std::vector<std::filesystem::path> traces() const
    {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::is_directory(traceFolder())) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(traceFolder())) {
                if (entry.path().extension() == ".jsonl")
                    found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // The records of the name in every trace, in the order written.
    std::vector<nlohmann::json> records(const std::string& name) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& trace : traces()) {
            std::ifstream lines(trace);
            for (std::string line; std::getline(lines, line);) {
                auto record = nlohmann::json::parse(line, nullptr, false);
                if (!record.is_discarded() && record.value("name", "") == name)
                    found.push_back(std::move(record));
            }
        }
        return found;
    }
    // Every trace file the program wrote, as orvan-trace-check judges it.
    void expectCleanTraces()
    {
        const auto traces = this->traces();
        EXPECT_FALSE(traces.empty()) << "no trace in " << traceFolder();
        for (const auto& trace : traces) {
            const Run check = run(ORVAN_TRACE_CHECK, { text(trace) }, environment_);
            EXPECT_EQ(check.status, 0) << trace << "\n"
                                       << check.output;
        }
    }

    ~UserDesktop()
    {
        player_.kill();
        player_.waitForFinished(10000);
    }

private:
    test::TemporaryFolder root_;
    test::PrivateBus bus_;
    QProcessEnvironment environment_;
    QProcess player_;
    test::ProgramAlert windows_;
};

std::string named(const std::filesystem::path& file) { return file.filename().string(); }

TEST(EndToEnd, AUserPlaysStepsTracksSeeksScrubsOpensQuitsAndComesBack)
{
    UserDesktop desktop;
    ASSERT_TRUE(desktop.install());
    const auto clip = TestMedia::twoMinutes();
    // The pointer rests off the window, as a user's would after typing.
    ASSERT_TRUE(desktop.xdotool({ "mousemove", "5", "5" }));

    // 1. From the command line: the video at its natural size, playing, and
    // nothing on standard error.
    ASSERT_TRUE(desktop.start(clip));
    ASSERT_TRUE(waitFor([&] { return desktop.title() == named(clip); }, 60000)) << desktop.title();
    ASSERT_TRUE(waitFor([&] { return desktop.frame() && (*desktop.frame())[2] == 640 && desktop.code() > 0; }, 30000));
    ASSERT_TRUE(desktop.focusPlayer());
    // Hide Controls: the strip, which a new state shows for a while, would
    // cover the frame code along the bottom.
    ASSERT_TRUE(desktop.key("c"));
    {
        // Each read at the middle of its grab, which a loaded machine can
        // make long: the frames counted over the time the reads really lie
        // apart, 12 ± 3 in 0.5 s, give or take what each grab spans.
        QElapsedTimer elapsed;
        elapsed.start();
        const auto read = [&] {
            const qint64 before = elapsed.elapsed();
            const int code = desktop.code();
            return std::tuple { code, (before + elapsed.elapsed()) / 2000.0, (elapsed.elapsed() - before) / 1000.0 };
        };
        const auto [first, firstAt, firstSpan] = read();
        QTest::qWait(500);
        const auto [second, secondAt, secondSpan] = read();
        const double rate = TestMedia::frameRate;
        EXPECT_NEAR(second - first, (secondAt - firstAt) * rate, 3 + (firstSpan + secondSpan) / 2 * rate)
            << first << " then " << second << " in " << secondAt - firstAt << " s";
    }
    desktop.save(desktop.shot(), "1-playing");
    EXPECT_EQ(desktop.player().readAllStandardError().toStdString(), "");

    // 2. Space pauses on the frame shown; '.' and ',' step one frame each way.
    ASSERT_TRUE(desktop.key("space"));
    const int paused = desktop.restingCode();
    ASSERT_GE(paused, 0);
    QTest::qWait(500);
    EXPECT_EQ(desktop.code(), paused);
    ASSERT_TRUE(desktop.key("period"));
    EXPECT_EQ(desktop.awaitCode(paused + 1), paused + 1);
    ASSERT_TRUE(desktop.key("comma"));
    EXPECT_EQ(desktop.awaitCode(paused), paused);
    desktop.save(desktop.shot(), "2-paused-and-stepped");

    // 3. L held half a second keeps tracking forward faster than playback
    // after its release; J held the same tracks backward.
    ASSERT_TRUE(desktop.key("1")); // room both ways: frame 300
    ASSERT_EQ(desktop.awaitCode(300, 12), desktop.restingCode());
    ASSERT_TRUE(desktop.hold("l", 500));
    {
        const int first = desktop.code();
        QTest::qWait(500);
        const int second = desktop.code();
        QTest::qWait(500);
        const int third = desktop.code();
        EXPECT_GT(second - first, 12) << first << ", " << second;
        EXPECT_GT(third, second);
    }
    ASSERT_TRUE(desktop.key("space"));
    const int forward = desktop.restingCode();
    ASSERT_GE(forward, 0);
    desktop.save(desktop.shot(), "3-tracked-forward");
    ASSERT_TRUE(desktop.hold("j", 500));
    {
        std::vector<int> seen { desktop.code() };
        for (int read = 0; read < 8; ++read) {
            QTest::qWait(250);
            seen.push_back(desktop.code());
        }
        int fell = 0;
        for (std::size_t index = 1; index < seen.size(); ++index) {
            EXPECT_LE(seen[index], seen[index - 1]) << "read " << index;
            fell += seen[index] < seen[index - 1];
        }
        EXPECT_GE(fell, 2);
        EXPECT_LT(seen.back(), forward);
    }
    ASSERT_TRUE(desktop.key("space"));
    const int backward = desktop.restingCode();
    ASSERT_GT(backward, 100);
    desktop.save(desktop.shot(), "3-tracked-backward");

    // 4. The arrows jump 2 s each way (a tap may land on a keyframe near its target).
    ASSERT_TRUE(desktop.key("Right"));
    EXPECT_NEAR(desktop.awaitCode(backward + 50, 10), backward + 50, 10);
    const int right = desktop.restingCode();
    ASSERT_TRUE(desktop.key("Left"));
    EXPECT_NEAR(desktop.awaitCode(right - 50, 10), backward, 10);
    desktop.save(desktop.shot(), "4-arrows");

    // 5. Home and End reach the first and last frames; a digit jumps to its
    // tenth, and Ctrl+Z takes that jump back.
    ASSERT_TRUE(desktop.key("Home"));
    EXPECT_EQ(desktop.awaitCode(0), 0);
    ASSERT_TRUE(desktop.key("End"));
    EXPECT_EQ(desktop.awaitCode(2999), 2999);
    QTest::qWait(3000);
    ASSERT_TRUE(desktop.key("5"));
    EXPECT_EQ(desktop.awaitCode(1500), 1500);
    QTest::qWait(3000);
    ASSERT_TRUE(desktop.key("ctrl+z"));
    EXPECT_EQ(desktop.awaitCode(2999), 2999);
    desktop.save(desktop.shot(), "5-undone");

    // 6. With the controls shown, a drag on the timeline from a tenth to three
    // quarters of its span scrubs there (the timeline spans the strip, which
    // spans the window).
    const auto frame = desktop.frame();
    ASSERT_TRUE(frame);
    const auto [left, top, width, height] = *frame;
    const int stripY = top + height - 55;
    ASSERT_TRUE(desktop.key("c")); // the controls again
    ASSERT_TRUE(desktop.xdotool({ "mousemove", QString::number(left + width / 10), QString::number(stripY) }));
    QTest::qWait(300);
    desktop.save(desktop.shot(), "6-controls-shown");
    ASSERT_TRUE(desktop.xdotool({ "mousedown", "1" }));
    for (int step = 1; step <= 10; ++step) {
        const int x = left + width / 10 + (width * 3 / 4 - width / 10) * step / 10;
        ASSERT_TRUE(desktop.xdotool({ "mousemove", QString::number(x), QString::number(stripY) }));
        QTest::qWait(50);
    }
    ASSERT_TRUE(desktop.xdotool({ "mouseup", "1" }));
    QTest::qWait(300);
    desktop.save(desktop.shot(), "6-scrubbed");
    ASSERT_TRUE(desktop.key("c"));
    ASSERT_TRUE(desktop.xdotool({ "mousemove", "5", "5" }));
    const int scrubbed = desktop.awaitCode(2250, 3);
    EXPECT_NEAR(scrubbed, 2250, 3);

    // 7. A second launch hands its file to the running player and ends; a
    // junk file so handed raises an alert and loses nothing; Ctrl+O and the
    // typed path open the first clip again.
    const auto small = TestMedia::counterSmall();
    EXPECT_EQ(desktop.launch({ text(small) }), 0);
    EXPECT_TRUE(waitFor([&] { return desktop.title() == named(small); }, 10000)) << desktop.title();
    EXPECT_TRUE(waitFor([&] { return desktop.code(smallPicture) >= 0; }, 10000));
    desktop.save(desktop.shot(), "7-handed-over");
    EXPECT_EQ(desktop.launch({ text(TestMedia::junk()) }), 0);
    std::optional<xcb_window_t> alert;
    ASSERT_TRUE(waitFor([&] { return (alert = desktop.alert()).has_value(); }, 10000));
    ASSERT_TRUE(desktop.focus(*alert));
    ASSERT_TRUE(desktop.key("Return"));
    EXPECT_TRUE(waitFor([&] { return !desktop.alert(); }, 10000));
    EXPECT_EQ(desktop.title(), named(small));
    ASSERT_TRUE(desktop.focusPlayer());
    ASSERT_TRUE(desktop.key("ctrl+o"));
    std::optional<xcb_window_t> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = desktop.alert()).has_value(); }, 10000));
    ASSERT_TRUE(desktop.focus(*panel));
    QTest::qWait(300);
    ASSERT_TRUE(desktop.xdotool({ "type", "--delay", "20", text(clip) }));
    ASSERT_TRUE(desktop.key("Return"));
    EXPECT_TRUE(waitFor([&] { return desktop.title() == named(clip); }, 10000)) << desktop.title();
    ASSERT_TRUE(desktop.focusPlayer());
    desktop.save(desktop.shot(), "7-opened-again");

    // 8. Quit while paused, then a launch without a file: the same clip,
    // paused on the same frame, in the same frame on the screen.
    ASSERT_TRUE(desktop.key("space"));
    const int last = desktop.restingCode();
    ASSERT_GE(last, 0);
    const auto quitFrame = desktop.frame();
    ASSERT_TRUE(quitFrame);
    ASSERT_TRUE(desktop.key("ctrl+q"));
    ASSERT_TRUE(desktop.player().waitForFinished(20000));
    EXPECT_EQ(desktop.player().exitCode(), 0);
    ASSERT_TRUE(desktop.start(std::nullopt));
    ASSERT_TRUE(waitFor([&] { return desktop.title() == named(clip); }, 60000)) << desktop.title();
    EXPECT_EQ(desktop.restingCode(), last);
    QTest::qWait(500);
    EXPECT_EQ(desktop.code(), last);
    const auto restored = desktop.frame();
    ASSERT_TRUE(restored);
    for (int side = 0; side < 4; ++side)
        EXPECT_NEAR((*restored)[side], (*quitFrame)[side], 1) << side;
    desktop.save(desktop.shot(), "8-restored");
    ASSERT_TRUE(desktop.focusPlayer());
    ASSERT_TRUE(desktop.key("ctrl+q"));
    ASSERT_TRUE(desktop.player().waitForFinished(20000));

    desktop.expectCleanTraces();
    // The time label showed where the scrub ended, the frame the picture shows.
    const auto scrubEnds = desktop.records("timeline.scrubEnded");
    ASSERT_EQ(scrubEnds.size(), 1u);
    EXPECT_NEAR(scrubEnds.front().value("requestedPosition", -1.0) * TestMedia::frameRate, scrubbed, 1.01);
}

} // namespace
} // namespace orvan
