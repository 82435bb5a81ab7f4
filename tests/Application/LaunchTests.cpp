// The program as a user starts it: on a machine without a GPU, a sound
// device or a session runtime folder (this one, under Xvfb), a normal start
// writes nothing to the terminal; what the engine and the libraries say goes
// to the debug log.
#include "TestMedia.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::TestMedia;

class Launch {
public:
    explicit Launch(bool debugLog)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_RUNTIME_DIR", "ORVAN_LOG", "QT_QPA_PLATFORM", "PIPEWIRE_DEBUG" })
            environment.remove(name);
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
