// The program as a desktop runs it, on a session bus of its own: the first
// instance plays its file with the menu in its title strip, a second one
// hands its file over and ends, the bus's Open does the same (for local
// files only), and SIGTERM and the close button end it through Quit's
// path, so the trace session closes properly and the window's frame is
// saved. A launch without a file brings the last one back where it was;
// files it cannot open are each one alert while what plays goes on.
#include "DrawnFrameCode.hpp"
#include "FakePowerServices.hpp"
#include "LightPixels.hpp"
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

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Last: Xlib's macros would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvan {
namespace {

using test::lightPixels;
using test::PrivateBus;
using test::TestMedia;

class Desktop {
public:
    explicit Desktop(std::filesystem::path program = ORVAN_PROGRAM)
        : program_(std::move(program))
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path() / "config").string()));
        environment_.insert("XDG_STATE_HOME", QString::fromStdString((home_.path() / "state").string()));
        environment_.remove("ORVAN_LOG");
    }

    bool hasBus() const { return !bus_.address().isEmpty(); }
    const QString& busAddress() const { return bus_.address(); }
    // For the launches from now on.
    void setVariable(const QString& name, const QString& value) { environment_.insert(name, value); }
    const std::filesystem::path& home() const { return home_.path(); }

    // Starts the player on the file and waits for its window to show it.
    bool start(const std::filesystem::path& file)
    {
        return startShowing({ QString::fromStdString(file.string()) }, file.filename().string());
    }
    // Starts the player with the arguments and waits for its window's title.
    bool startShowing(const QStringList& arguments, const std::string& expectedTitle)
    {
        player_.setProcessEnvironment(environment_);
        player_.start(QString::fromStdString(program_.string()), arguments);
        return player_.waitForStarted(30000) && waitFor([&] { return title() == expectedTitle; }, 60000);
    }
    // The key (an X key name, with its modifiers: "ctrl+q") pressed in the
    // player's window, as a user types it.
    bool key(const QString& name)
    {
        const auto window = windows_.mainWindow(player_.processId());
        return window && launch("xdotool", { "windowfocus", "--sync", QString::number(*window) }, 10000) == 0
            && launch("xdotool", { "key", "--delay", "60", name }, 10000) == 0;
    }
    // The X window of the player, for xdotool.
    QString windowID()
    {
        const auto window = windows_.mainWindow(player_.processId());
        return window ? QString::number(*window) : QString();
    }
    // The frame code the window shows once two reads 0.3 s apart agree; -1
    // when it never comes to rest.
    int restingCode(int milliseconds = 10000)
    {
        int resting = -1;
        waitFor(
            [&] {
                const int first = code();
                QTest::qWait(300);
                resting = first >= 0 && first == code() ? first : -1;
                return resting >= 0;
            },
            milliseconds);
        return resting;
    }
    // The frame code of the 720p clip filling the window.
    int code()
    {
        const QImage image = shot();
        return image.isNull() ? -1 : test::drawnFrameCode(image);
    }
    // What the player wrote to its settings file.
    std::string settings() const
    {
        std::stringstream settings;
        settings << std::ifstream(home() / "config" / "Orvan" / "Orvan.ini").rdbuf();
        return settings.str();
    }
    // Runs another launch to its end; its status, or -1 when it was still
    // running after the given time.
    int launch(const QString& program, const QStringList& arguments, int milliseconds, qint64* took = nullptr)
    {
        QProcess other;
        other.setProcessEnvironment(environment_);
        QElapsedTimer elapsed;
        elapsed.start();
        other.start(program, arguments);
        if (!other.waitForFinished(milliseconds)) {
            other.kill();
            other.waitForFinished(5000);
            return -1;
        }
        if (took)
            *took = elapsed.elapsed();
        return other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
    }
    // What a command run to its end printed; empty when it failed.
    std::string output(const QString& program, const QStringList& arguments)
    {
        QProcess other;
        other.setProcessEnvironment(environment_);
        other.start(program, arguments);
        if (!other.waitForFinished(10000) || other.exitStatus() != QProcess::NormalExit || other.exitCode() != 0) {
            other.kill();
            other.waitForFinished(5000);
            return {};
        }
        return other.readAllStandardOutput().toStdString();
    }
    int openOverBus(const QString& uri)
    {
        return launch("gdbus",
            { "call", "--session", "--dest", "net.vantrelske.Orvan", "--object-path", "/net/vantrelske/Orvan",
                "--method", "org.freedesktop.Application.Open", "['" + uri + "']", "{}" },
            10000);
    }

    std::optional<std::array<int, 4>> frame()
    {
        const auto window = windows_.mainWindow(player_.processId());
        return window ? windows_.frame(*window) : std::nullopt;
    }
    std::string title()
    {
        const auto window = windows_.mainWindow(player_.processId());
        return window ? windows_.title(*window) : std::string();
    }
    // What the screen shows of the player's window.
    QImage shot()
    {
        const auto window = windows_.mainWindow(player_.processId());
        const auto frame = window ? windows_.frame(*window) : std::nullopt;
        if (!frame)
            return {};
        const auto [x, y, width, height] = *frame;
        return QGuiApplication::primaryScreen()->grabWindow(0, x, y, width, height).toImage();
    }
    // The window has taken the size, with the video filling it.
    bool fills(QSize size) { return shot().size() == size && fillsWidth(); }
    // The video fills the window's width.
    bool fillsWidth()
    {
        const QImage image = shot();
        return !image.isNull() && image.pixelColor(image.width() / 20, image.height() * 3 / 4).value() > 24;
    }
    void save(const QImage& image, const char* name)
    {
        const auto folder = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR);
        std::filesystem::create_directories(folder);
        image.save(QString::fromStdString((folder / name).string()));
    }

    QProcess& player() { return player_; }

    static bool waitFor(const std::function<bool()>& condition, int milliseconds)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > milliseconds)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    ~Desktop()
    {
        player_.kill();
        player_.waitForFinished(10000);
    }

private:
    std::filesystem::path program_;
    PrivateBus bus_;
    test::TemporaryFolder home_;
    QProcessEnvironment environment_;
    QProcess player_;
    test::ProgramAlert windows_;
};

// A user's pointer on the X server: moved to a point of the screen and
// clicked there with the left button; put back where it was at the end,
// since the tests after this one find the X pointer where it is.
class Pointer {
public:
    Pointer()
        : display_(XOpenDisplay(nullptr))
    {
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned buttons = 0;
        if (display_)
            XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &startX_, &startY_, &windowX,
                &windowY, &buttons);
    }
    ~Pointer()
    {
        if (!display_)
            return;
        moveTo(startX_, startY_);
        XCloseDisplay(display_);
    }
    bool usable() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
    void click()
    {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    int startX_ = 0;
    int startY_ = 0;
};

QString fileURI(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

TEST(ShellLaunch, ASecondLaunchAndTheBusHandTheirFileToTheRunningPlayer)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.hasBus());
    ASSERT_TRUE(desktop.start(TestMedia::counter720p())) << desktop.title();
    // The file the program starts with opens at its own size.
    ASSERT_TRUE(Desktop::waitFor([&] { return desktop.fills({ 1280, 720 }); }, 20000));
    const QImage first = desktop.shot();
    desktop.save(first, "shell-first-file.png");
    // The menu titles run along the strip's left part, in light text over
    // the video; then a gap before the title.
    EXPECT_GT(lightPixels(first, QRect(200, 2, 300, 24)), 100);
    EXPECT_EQ(lightPixels(first, QRect(520, 2, 50, 24)), 0);

    // A 4:3 file opened later keeps the window's height in its own shape.
    qint64 took = 0;
    EXPECT_EQ(desktop.launch(ORVAN_PROGRAM, { QString::fromStdString(TestMedia::counterSmall().string()) }, 5000, &took),
        0);
    EXPECT_LT(took, 5000);
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.title() == TestMedia::counterSmall().filename().string(); }, 10000))
        << desktop.title();
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.fills({ 960, 720 }); }, 20000));
    desktop.save(desktop.shot(), "shell-second-file.png");

    EXPECT_EQ(desktop.openOverBus(fileURI(TestMedia::counter720p())), 0);
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.title() == TestMedia::counter720p().filename().string(); }, 10000));
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.fills({ 1280, 720 }); }, 20000));

    // Nothing on the bus makes the player fetch from the network.
    EXPECT_EQ(desktop.openOverBus("https://example.com/clip.mp4"), 0);
    QTest::qWait(1500);
    EXPECT_EQ(desktop.title(), TestMedia::counter720p().filename().string());
    EXPECT_EQ(desktop.player().state(), QProcess::Running);

    // A name that is not UTF-8 (Latin-1 "café") is handed over as its bytes,
    // and the 4:3 file plays. The shell passes the bytes, which a QString
    // argument would re-encode.
    std::filesystem::copy_file(TestMedia::counterSmall(), desktop.home() / "caf\xE9.mp4");
    EXPECT_EQ(desktop.launch("/bin/sh",
                  { "-c", "exec \"$0\" \"$(printf '%s/caf\\351.mp4' \"$1\")\"", ORVAN_PROGRAM,
                      QString::fromStdString(desktop.home().string()) },
                  5000),
        0);
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.title() == "caf\uFFFD.mp4"; }, 10000)) << desktop.title();
    EXPECT_TRUE(Desktop::waitFor([&] { return desktop.fills({ 960, 720 }); }, 20000));
    EXPECT_EQ(desktop.player().state(), QProcess::Running);
}

// A copy of the program whose policy records a trace session from the start.
std::filesystem::path tracingCopy(const std::filesystem::path& folder)
{
    const std::filesystem::path program = ORVAN_PROGRAM;
    const auto resources = program.parent_path().parent_path() / "share" / "orvan";
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "share");
    std::filesystem::copy_file(program, folder / "bin" / "orvan");
    std::filesystem::copy(resources, folder / "share" / "orvan", std::filesystem::copy_options::recursive);
    const auto policyFile = folder / "share" / "orvan" / "AppPolicy.json";
    std::stringstream policy;
    policy << std::ifstream(policyFile).rdbuf();
    std::string text = policy.str();
    const std::string off = "\"playbackDiagnostics\": false";
    const auto at = text.find(off);
    if (at == std::string::npos)
        return {};
    text.replace(at, off.size(), "\"playbackDiagnostics\": true");
    std::ofstream(policyFile, std::ios::trunc) << text;
    return folder / "bin" / "orvan";
}

// The last line of the only trace file in the folder.
std::string lastTraceLine(const std::filesystem::path& logs, std::filesystem::path* file)
{
    std::string last;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(logs, failure)) {
        if (entry.path().extension() != ".jsonl")
            continue;
        *file = entry.path();
        std::ifstream lines(entry.path());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                last = line;
        }
    }
    return last;
}

TEST(ShellLaunch, SigtermEndsThePlayerThroughQuitAndClosesTheTrace)
{
    test::TemporaryFolder copies;
    const auto program = tracingCopy(copies.path());
    ASSERT_FALSE(program.empty()) << "the policy has no playbackDiagnostics switch";
    for (const int signal : { SIGTERM, SIGKILL }) {
        Desktop desktop(program);
        ASSERT_TRUE(desktop.start(TestMedia::counter720p()));
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(desktop.player().processId()), signal);
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(desktop.player().waitForFinished(10000));
        std::filesystem::path trace;
        const std::string last = lastTraceLine(desktop.home() / "state" / "Orvan" / "Logs", &trace);
        ASSERT_FALSE(trace.empty());
        const bool stopped = last.find("\"name\":\"session.stopped\"") != std::string::npos;
        if (signal == SIGKILL) {
            // Nothing runs after SIGKILL: the session is left open.
            EXPECT_FALSE(stopped) << last;
            continue;
        }
        EXPECT_LT(ending.elapsed(), 5000);
        EXPECT_EQ(desktop.player().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(desktop.player().exitCode(), 0);
        EXPECT_TRUE(stopped) << last;
        EXPECT_EQ(desktop.launch(ORVAN_TRACE_CHECK, { QString::fromStdString(trace.string()) }, 30000), 0)
            << trace.string();
    }
}

// The desktop's services around the playing player: the screen saver and
// idle suspend held off once each, MPRIS showing it, and a media key's
// PlayPause pausing the picture and releasing both.
TEST(ShellLaunch, WhilePlayingTheDesktopStaysAwakeAndItsMediaKeysPause)
{
    test::TemporaryFolder copies;
    const auto program = tracingCopy(copies.path());
    ASSERT_FALSE(program.empty());
    Desktop desktop(program);
    ASSERT_TRUE(desktop.hasBus());
    PrivateBus system;
    test::FakeScreenSaver screenSaver(desktop.busAddress());
    test::FakeLogin1 login1(system.address());
    ASSERT_TRUE(screenSaver.isRegistered() && login1.isRegistered());
    desktop.setVariable("DBUS_SYSTEM_BUS_ADDRESS", system.address());
    ASSERT_TRUE(desktop.start(TestMedia::counter720p()));
    ASSERT_TRUE(Desktop::waitFor([&] { return screenSaver.held() == 1 && login1.held() == 1; }, 20000));

    const QStringList property { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.orvan",
        "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player" };
    const auto status = [&] { return desktop.output("dbus-send", property + QStringList { "string:PlaybackStatus" }); };
    EXPECT_NE(status().find("\"Playing\""), std::string::npos) << status();
    const std::string metadata = desktop.output("dbus-send", property + QStringList { "string:Metadata" });
    EXPECT_NE(metadata.find("int64 10000000"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("\"counter-720p25\""), std::string::npos) << metadata;
    // The picture moves.
    ASSERT_TRUE(Desktop::waitFor([&] { return desktop.fills({ 1280, 720 }); }, 20000));
    const int playing = test::drawnFrameCode(desktop.shot());
    EXPECT_TRUE(Desktop::waitFor([&] { return test::drawnFrameCode(desktop.shot()) > playing + 5; }, 10000));

    EXPECT_EQ(desktop.launch("gdbus",
                  { "call", "--session", "--dest", "org.mpris.MediaPlayer2.orvan", "--object-path",
                      "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.PlayPause" },
                  10000),
        0);
    EXPECT_TRUE(Desktop::waitFor([&] { return status().find("\"Paused\"") != std::string::npos; }, 10000)) << status();
    EXPECT_TRUE(Desktop::waitFor([&] { return screenSaver.held() == 0 && login1.held() == 0; }, 10000));
    EXPECT_EQ(screenSaver.requests, 1);
    EXPECT_EQ(login1.requests, 1);
    // The picture comes to rest (a loaded machine may still be drawing the
    // frame the pause landed on), then holds still.
    int paused = -1;
    EXPECT_TRUE(Desktop::waitFor(
        [&] {
            const int before = test::drawnFrameCode(desktop.shot());
            QTest::qWait(300);
            paused = test::drawnFrameCode(desktop.shot());
            return paused == before;
        },
        10000));
    QTest::qWait(1000);
    EXPECT_EQ(test::drawnFrameCode(desktop.shot()), paused);
    EXPECT_GT(paused, playing);
    EXPECT_LT(paused, 249) << "held by the clip's end, not by the pause";

    ::kill(static_cast<pid_t>(desktop.player().processId()), SIGTERM);
    ASSERT_TRUE(desktop.player().waitForFinished(10000));
    std::filesystem::path trace;
    lastTraceLine(desktop.home() / "state" / "Orvan" / "Logs", &trace);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(desktop.launch(ORVAN_TRACE_CHECK, { QString::fromStdString(trace.string()) }, 30000), 0)
        << trace.string();
}

// The close button, at the right end of the title strip, quits: the
// program ends as Quit ends it, with its window's frame saved.
TEST(ShellLaunch, TheCloseButtonEndsThePlayerWithItsFrameSaved)
{
    Desktop desktop;
    Pointer pointer;
    ASSERT_TRUE(pointer.usable());
    ASSERT_TRUE(desktop.start(TestMedia::counter720p()));
    const auto frame = desktop.frame();
    ASSERT_TRUE(frame);
    const auto [x, y, width, height] = *frame;
    // The pointer over the video brings the title strip up.
    pointer.moveTo(x + width / 2, y + height / 2);
    QTest::qWait(300);
    pointer.moveTo(x + width - 14, y + 14);
    QTest::qWait(300);
    pointer.click();
    ASSERT_TRUE(desktop.player().waitForFinished(10000));
    EXPECT_EQ(desktop.player().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desktop.player().exitCode(), 0);
    std::stringstream settings;
    settings << std::ifstream(desktop.home() / "config" / "Orvan" / "Orvan.ini").rdbuf();
    EXPECT_NE(settings.str().find("windowFrame="), std::string::npos) << settings.str();
}

// The line of the settings file that holds the key, or empty.
std::string settingsLine(const std::string& settings, const std::string& key)
{
    std::istringstream lines(settings);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return line;
    }
    return {};
}

// Quit, or SIGTERM as a logout sends it, while paused on frame 150 of a
// window the user moved and resized: a launch without a file shows the same
// frame, paused, in the same place, and the recent files are as they were.
TEST(ShellLaunch, ALaunchWithoutAFileBringsBackThePausedFrameInItsPlaceAfterQuitOrSigterm)
{
    for (const bool quits : { true, false }) {
        SCOPED_TRACE(quits ? "Quit" : "SIGTERM");
        Desktop desktop;
        ASSERT_TRUE(desktop.start(TestMedia::counter720p()));
        ASSERT_TRUE(desktop.key("c")); // the strip would cover the frame code
        ASSERT_TRUE(desktop.key("space"));
        ASSERT_TRUE(desktop.key("6")); // 60 % of 250 frames
        ASSERT_TRUE(Desktop::waitFor([&] { return desktop.restingCode(3000) == 150; }, 10000)) << desktop.code();
        const QString window = desktop.windowID();
        ASSERT_EQ(desktop.launch("xdotool", { "windowmove", "--sync", window, "100", "80" }, 10000), 0);
        ASSERT_EQ(desktop.launch("xdotool", { "windowsize", "--sync", window, "960", "540" }, 10000), 0);
        const std::array<int, 4> moved { 100, 80, 960, 540 };
        ASSERT_TRUE(Desktop::waitFor([&] { return desktop.frame() == moved; }, 10000));
        QTest::qWait(500);
        const std::string recents = settingsLine(desktop.settings(), "recentDocuments");
        if (quits)
            ASSERT_TRUE(desktop.key("ctrl+q"));
        else
            ::kill(static_cast<pid_t>(desktop.player().processId()), SIGTERM);
        ASSERT_TRUE(desktop.player().waitForFinished(10000));
        EXPECT_EQ(desktop.player().exitCode(), 0);

        ASSERT_TRUE(desktop.startShowing({}, TestMedia::counter720p().filename().string())) << desktop.title();
        EXPECT_EQ(desktop.restingCode(), 150);
        QTest::qWait(500);
        EXPECT_EQ(desktop.code(), 150) << "paused";
        const auto restored = desktop.frame();
        ASSERT_TRUE(restored);
        for (int side = 0; side < 4; ++side)
            EXPECT_NEAR((*restored)[side], moved[side], 1) << side;
        desktop.save(desktop.shot(), quits ? "shell-restored-after-quit.png" : "shell-restored-after-sigterm.png");
        EXPECT_FALSE(recents.empty());
        EXPECT_EQ(settingsLine(desktop.settings(), "recentDocuments"), recents);
    }
}

// A file the player cannot open, handed to it while it plays: one alert with
// the reason each, what plays goes on, and nothing enters the recent files.
TEST(ShellLaunch, FilesThatCannotBeOpenedOverPlayingMediaEachAlertAndLoseNothing)
{
    Desktop desktop;
    test::TemporaryFolder files;
    std::filesystem::create_directories(files / "folder.mp4");
    std::filesystem::create_symlink(files / "gone.mp4", files / "dangling.mp4");
    const auto unreadable = files.file("unreadable.mp4", "media");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    std::vector<Case> cases {
        { TestMedia::junk(), "It is not a media file Orvan can read" },
        { files / "folder.mp4", "The selected item is not a readable local file. It is a folder." },
        { files / "dangling.mp4", "The alias could not be resolved. Its target, “" + (files / "gone.mp4").string() + "”, cannot be found." },
    };
    // Permissions do not hold the superuser back.
    if (::geteuid() != 0)
        cases.push_back({ unreadable, "The selected item is not a readable local file. You do not have permission to read it." });
    ASSERT_TRUE(desktop.start(TestMedia::twoMinutes()));
    ASSERT_TRUE(desktop.key("c"));
    QTest::qWait(1000);
    const std::string recents = settingsLine(desktop.settings(), "recentDocuments");
    test::ProgramAlert windows;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file.string());
        EXPECT_EQ(desktop.launch(ORVAN_PROGRAM, { QString::fromStdString(testCase.file.string()) }, 10000), 0);
        std::optional<xcb_window_t> alert;
        ASSERT_TRUE(Desktop::waitFor([&] { return (alert = windows.find(desktop.player().processId())).has_value(); },
            10000));
        // Only one alert, and it names the reason (the log line beside it says it too).
        QTest::qWait(500);
        EXPECT_EQ(windows.find(desktop.player().processId()), alert);
        const std::string said = desktop.player().readAllStandardError().toStdString();
        EXPECT_NE(said.find(testCase.file.string() + ": " + testCase.reason), std::string::npos) << said;
        ASSERT_TRUE(windows.pressReturn(*alert));
        ASSERT_TRUE(Desktop::waitFor([&] { return !windows.find(desktop.player().processId()); }, 10000));
        EXPECT_EQ(desktop.title(), TestMedia::twoMinutes().filename().string());
        // What plays goes on.
        const QRectF picture(0, 0, 640, 360);
        const int before = test::drawnFrameCode(desktop.shot(), picture);
        QTest::qWait(500);
        EXPECT_GT(test::drawnFrameCode(desktop.shot(), picture), before + 5);
    }
    EXPECT_EQ(settingsLine(desktop.settings(), "recentDocuments"), recents);
}

// The last session's file deleted: the next launch opens the empty window
// without an alert and forgets the session.
TEST(ShellLaunch, ALastSessionWhoseFileIsGoneStartsEmptyWithoutAnAlert)
{
    Desktop desktop;
    test::TemporaryFolder files;
    const auto copy = files / "copy.mp4";
    std::filesystem::copy_file(TestMedia::counterSmall(), copy);
    ASSERT_TRUE(desktop.start(copy));
    ASSERT_TRUE(desktop.key("ctrl+q"));
    ASSERT_TRUE(desktop.player().waitForFinished(10000));
    ASSERT_FALSE(settingsLine(desktop.settings(), "lastMediaSession").empty()) << desktop.settings();
    std::filesystem::remove(copy);
    ASSERT_TRUE(desktop.startShowing({}, "Orvan"));
    QTest::qWait(1500);
    test::ProgramAlert windows;
    EXPECT_FALSE(windows.find(desktop.player().processId()));
    EXPECT_EQ(desktop.title(), "Orvan");
    EXPECT_EQ(desktop.player().state(), QProcess::Running);
    EXPECT_TRUE(settingsLine(desktop.settings(), "lastMediaSession").empty()) << desktop.settings();
}

} // namespace
} // namespace orvan
