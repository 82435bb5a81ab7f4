// The program as a user starts it: on a machine without a GPU, a sound
// device or a session runtime folder (this one, under Xvfb), a normal start
// writes nothing to the terminal; what the engine and the libraries say goes
// to the debug log. A file that cannot be played ends the program once its
// alert is answered; the command line and the display platform are checked
// before any window.
#include "ProgramAlert.hpp"
#include "TestMedia.hpp"
#include "ToolHelp.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/prctl.h>

namespace orvan {
namespace {

using test::TestMedia;

// This process's environment without the given variables, and without a
// session bus.
QProcessEnvironment environmentWithout(std::initializer_list<const char*> names)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : names)
        environment.remove(name);
    // Without a bus each program runs alone: on the tests' shared bus the
    // first would take every other test's file.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return environment;
}

class Launch {
public:
    explicit Launch(bool debugLog)
    {
        auto environment = environmentWithout({ "XDG_RUNTIME_DIR", "ORVAN_LOG", "QT_QPA_PLATFORM", "PIPEWIRE_DEBUG" });
        environment.insert("TMPDIR", temporary_.path());
        if (debugLog)
            environment.insert("ORVAN_LOG", "debug");
        program_.setProcessEnvironment(environment);
        program_.start(ORVAN_PROGRAM, { QString::fromStdString(TestMedia::counterSmall().string()) });
        program_.waitForStarted(30000);
        started_.start();
    }
    ~Launch()
    {
        program_.kill();
        program_.waitForFinished(10000);
    }

    // Waits until standard error holds the text, or the time is up.
    bool waitForError(const QByteArray& text, int milliseconds)
    {
        while (!error_.contains(text) && started_.elapsed() < milliseconds && program_.state() == QProcess::Running) {
            program_.waitForReadyRead(100);
            error_ += program_.readAllStandardError();
        }
        return error_.contains(text);
    }

    // Lets the program run until the given time since its start has passed.
    QByteArray errorAfter(qint64 milliseconds)
    {
        while (started_.elapsed() < milliseconds && program_.state() == QProcess::Running) {
            program_.waitForReadyRead(100);
            error_ += program_.readAllStandardError();
        }
        return error_;
    }

    qint64 elapsed() const { return started_.elapsed(); }
    bool running() const { return program_.state() == QProcess::Running; }

private:
    QTemporaryDir temporary_;
    QProcess program_;
    QElapsedTimer started_;
    QByteArray error_;
};

// The program run to its end, with what it wrote.
struct Finished {
    int status = -1;
    bool crashed = true;
    QByteArray output;
    QByteArray error;
};

Finished runToEnd(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ORVAN_PROGRAM, arguments);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    return { program.exitCode(), program.exitStatus() != QProcess::NormalExit, program.readAllStandardOutput(),
        program.readAllStandardError() };
}

TEST(Launch, HelpAndVersionAnswerOnStandardOutputAndAnUnknownOptionIsAUsageError)
{
    test::expectHelpExplainsExitStatuses(ORVAN_PROGRAM, "usage: orvan ", { 0, 1, 2 });
    // Answered without a display: no window is needed for them.
    const auto environment = environmentWithout({ "DISPLAY" });
    const auto version = runToEnd({ "--version" }, environment);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.startsWith("Orvan ")) << version.output.toStdString();
    EXPECT_EQ(version.error, "");
    const auto help = runToEnd({ QString::fromStdString(TestMedia::counterSmall().string()), "-h" }, environment);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.startsWith("usage: orvan ")) << help.output.toStdString();

    const auto bogus = runToEnd({ "--bogus" }, environment);
    EXPECT_FALSE(bogus.crashed);
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.output, "");
    EXPECT_TRUE(bogus.error.startsWith("orvan: unknown option “--bogus”\nusage: orvan ")) << bogus.error.toStdString();
}

// Whatever platform the environment chooses, one that cannot start ends the
// program with one line and status 1, never with Qt's abort.
TEST(Launch, APlatformThatCannotStartEndsTheProgramWithOneLine)
{
    const struct {
        const char* platform;
        const char* line;
    } cases[] = {
        // No plugin for it.
        { "wayland", "Orvan cannot start on the display platform “wayland” (QT_QPA_PLATFORM): Could not find " },
        // It starts, but without OpenGL.
        { "minimal", "Orvan cannot start on the display platform “minimal” (QT_QPA_PLATFORM): it offers no OpenGL.\n" },
        // It starts, but without a screen.
        { "linuxfb", "Orvan cannot start on the display platform “linuxfb” (QT_QPA_PLATFORM): it has no screen.\n" },
        { "xcb", "Orvan needs an X11 display, and DISPLAY is not set.\n" },
    };
    for (const auto& each : cases) {
        auto environment = environmentWithout({ "DISPLAY", "WAYLAND_DISPLAY", "ORVAN_LOG" });
        environment.insert("QT_QPA_PLATFORM", each.platform);
        const auto run = runToEnd({ QString::fromStdString(TestMedia::counterSmall().string()) }, environment);
        EXPECT_FALSE(run.crashed) << each.platform;
        EXPECT_EQ(run.status, 1) << each.platform;
        EXPECT_EQ(run.output, "") << each.platform;
        EXPECT_EQ(run.error.count('\n'), 1) << run.error.toStdString();
        EXPECT_TRUE(run.error.startsWith(each.line)) << run.error.toStdString();
    }
}

// A process that reads files as their permissions say, even when the test
// runs with the privilege to read every file: the capabilities that override
// them are dropped for good before the program starts.
void dropFileReadOverride()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// Each file that cannot be played: the alert says why, and once it is
// answered the program ends at once with status 2, leaving no process
// behind.
TEST(Launch, AFileThatCannotBePlayedEndsTheProgramOnceItsAlertIsAnswered)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directory(root / "a folder.mp4");
    std::ofstream(root / "empty.mp4").close();
    std::ofstream(root / "locked.mp4") << "data";
    std::filesystem::permissions(root / "locked.mp4", std::filesystem::perms::none);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        { "missing.mp4", "The selected item is not a readable local file. Nothing exists at this path." },
        { "a folder.mp4", "The selected item is not a readable local file. It is a folder." },
        { "locked.mp4", "The selected item is not a readable local file. You do not have permission to read it." },
        { "empty.mp4", "The file is empty." },
    };
    test::ProgramAlert alerts;
    ASSERT_TRUE(alerts.connected());
    for (const auto& each : cases) {
        const auto file = root / each.name;
        QProcess program;
        program.setChildProcessModifier(&dropFileReadOverride);
        program.setProcessEnvironment(environmentWithout({ "ORVAN_LOG" }));
        program.start(ORVAN_PROGRAM, { QString::fromStdString(file.string()) });
        ASSERT_TRUE(program.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        std::optional<xcb_window_t> alert;
        while (!(alert = alerts.find(program.processId())) && waited.elapsed() < 60000
            && program.state() == QProcess::Running)
            program.waitForFinished(50);
        ASSERT_TRUE(alert) << each.name << ": no alert was shown";
        const QByteArray line = "Orvan: could not open " + QByteArray::fromStdString(file.string()) + ": " + each.reason + "\n";
        QByteArray error;
        while (!error.contains(line) && waited.elapsed() < 60000 && program.state() == QProcess::Running) {
            program.waitForReadyRead(50);
            error += program.readAllStandardError();
        }
        EXPECT_TRUE(error.contains(line)) << error.toStdString();

        ASSERT_TRUE(alerts.pressReturn(*alert));
        QElapsedTimer answered;
        answered.start();
        const bool ended = program.waitForFinished(10000);
        const auto ending = answered.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        EXPECT_TRUE(ended) << each.name << ": the program outlived its alert";
        EXPECT_LE(ending, 2000) << each.name;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << each.name;
        EXPECT_EQ(program.exitCode(), 2) << each.name;
        error += program.readAllStandardError();
        EXPECT_EQ(error, line) << "nothing else is said";
    }
    std::filesystem::permissions(root / "locked.mp4", std::filesystem::perms::owner_all);
}

// A file name is the bytes the file system holds, whatever the encoding: a
// name in Latin-1 ("café" with the single byte E9) opens and plays.
TEST(Launch, AFileNameThatIsNotUTF8OpensAndPlays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "caf\xE9.mp4";
    std::filesystem::copy_file(TestMedia::counterSmall(), file);
    auto environment = environmentWithout({ "ORVAN_LOG" });
    environment.insert("ORVAN_LOG", "debug");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // A QString argument would be re-encoded on its way; the shell hands the
    // program the name's own bytes.
    program.start("/bin/sh", { "-c", "exec \"$0\" \"$(printf '%s/caf\\351.mp4' \"$1\")\"", ORVAN_PROGRAM, folder.path() });
    ASSERT_TRUE(program.waitForStarted(30000));
    QElapsedTimer waited;
    waited.start();
    QByteArray log;
    const QByteArray playing = "Orvan: engine: cplayer: VO: [";
    while (!log.contains(playing) && waited.elapsed() < 90000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        log += program.readAll();
    }
    program.kill();
    program.waitForFinished(10000);
    log += program.readAll();
    EXPECT_TRUE(log.contains("Opening " + QByteArray::fromStdString(file.string()) + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(playing)) << log.toStdString();
    EXPECT_FALSE(log.contains("could not open")) << log.toStdString();
}

TEST(Launch, WritesNothingToTheTerminalOnANormalStart)
{
    // With the debug log on, the engine's own lines show how long the probes
    // for decoders and sound outputs take on this machine: up to the video
    // output, they are over.
    qint64 probing = 0;
    {
        Launch debug(true);
        ASSERT_TRUE(debug.waitForError("Orvan: engine: cplayer: VO: [", 90000)) << "the engine's messages reach the debug log";
        probing = debug.elapsed();
    }
    Launch normal(false);
    const auto error = normal.errorAfter(std::max<qint64>(2 * probing, 3000));
    EXPECT_TRUE(normal.running());
    EXPECT_EQ(error.toStdString(), "");
}

} // namespace
} // namespace orvan
