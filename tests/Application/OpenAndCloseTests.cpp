// The program opened on a clip and closed again while keys are still on
// their way, as a user who quits in the middle of things: every run ends
// within 5 s of the close, without a crash. ORVAN_OPEN_CLOSE_RUNS sets how
// many runs (a few by default; 50 for a soak).
#include "ProgramAlert.hpp"
#include "TestMedia.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

namespace orvan {
namespace {

using test::TestMedia;

int runCount()
{
    const char* text = std::getenv("ORVAN_OPEN_CLOSE_RUNS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 4;
}

TEST(OpenAndClose, EveryCloseWithKeysInFlightEndsTheProgramWithinFiveSeconds)
{
    test::ProgramAlert display;
    ASSERT_TRUE(display.connected());
    const xcb_keysym_t space = 0x20, period = 0x2e, comma = 0x2c, escape = 0xff1b;
    qint64 slowest = 0;
    for (int run = 0; run < runCount(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        QTemporaryDir temporary;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        environment.insert("XDG_STATE_HOME", temporary.path());
        environment.insert("XDG_CONFIG_HOME", temporary.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(ORVAN_PROGRAM, { QString::fromStdString(TestMedia::counter720p().string()) });
        ASSERT_TRUE(program.waitForStarted(30000));

        std::optional<xcb_window_t> window;
        QElapsedTimer opening;
        opening.start();
        while (!window && opening.elapsed() < 30000 && program.state() == QProcess::Running) {
            QThread::msleep(20);
            window = display.mainWindow(program.processId());
        }
        ASSERT_TRUE(window) << "no window";
        // Each run closes at another point of the opening.
        QThread::msleep(static_cast<unsigned long>(run % 5) * 150);
        display.sendKey(*window, space, true);
        display.sendKey(*window, space, false);
        display.sendKey(*window, period, true); // held as the window closes
        display.sendKey(*window, comma, true);
        display.sendKey(*window, comma, false);
        display.sendKey(*window, escape, true);
        display.sendKey(*window, escape, false);
        display.requestClose(*window);

        QElapsedTimer closing;
        closing.start();
        const bool ended = program.waitForFinished(5000);
        slowest = std::max(slowest, closing.elapsed());
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        EXPECT_TRUE(ended) << "still running 5 s after the close";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    RecordProperty("slowestCloseMilliseconds", static_cast<int>(slowest));
    std::cout << "slowest close: " << slowest << " ms\n";
}

} // namespace
} // namespace orvan
