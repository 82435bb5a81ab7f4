// Files dragged onto the program's window from a second program, as a file
// manager drags them: the pointer is driven on the X server with xdotool,
// the drag is the toolkit's own between the two programs, and the window
// plays the real engine. What the user sees is read back from the screen:
// the tint of the overlay, the picture's frame codes, and, through a whole
// drop, a sampler that must never see anything but one clip or the other.
#include "Application/PlaybackComposition.hpp"
#include "MainLoop.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "PictureSampler.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

class FileDragOnEngine : public ::testing::Test {
protected:
    FileDragOnEngine()
    {
        Log::setSinkForTesting([](std::string_view) {});
    }
    ~FileDragOnEngine() override
    {
        if (source.state() != QProcess::NotRunning) {
            xdo({ "mouseup", "1" });
            source.waitForFinished(3000);
            source.kill();
            source.waitForFinished(1000);
        }
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
        // The window keeps its size for each file, so the probes stay put.
        dependencies.coordinators.geometry = PlayerCoordinatorFactory::standIns().geometry;
        controller = PlayerWindowController::create(std::move(dependencies));
        controller->playerWindow().setGeometry(window);
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
        controller->open(TestMedia::counter720p(), false, false);
        ASSERT_TRUE(runMainUntil([&] { return controller->playback()->state().isPlaying() && frameCode() > 5; }))
            << "the 720p clip plays: " << frameCode();
    }

    // Runs xdotool with the main loop turning, so that this program answers
    // the drag's messages meanwhile.
    void xdo(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(runMainUntil([&] { return tool.state() == QProcess::NotRunning; }, 10)) << "xdotool ended";
        runMainUntil([] { return false; }, 0.05);
    }
    // The second program, its window beside this one's, ready to drag.
    void startSource(const std::vector<std::filesystem::path>& files)
    {
        QStringList arguments { QString::number(sourceCentre.x() - 50), QString::number(sourceCentre.y() - 50) };
        for (const auto& file : files)
            arguments << QString::fromStdString(file.string());
        source.start(QStringLiteral(ORVAN_DRAG_SOURCE), arguments);
        ASSERT_TRUE(runMainUntil([&] { return source.canReadLine() || source.state() == QProcess::NotRunning; }, 10));
        ASSERT_EQ(source.readLine().trimmed(), "ready");
    }
    // Presses on the source and carries the drag over this window.
    void dragIn(const std::vector<std::filesystem::path>& files)
    {
        startSource(files);
        xdo({ "mousemove", QString::number(sourceCentre.x()), QString::number(sourceCentre.y()) });
        xdo({ "mousedown", "1" });
        for (const QPoint& step : { sourceCentre - QPoint(20, 0), QPoint(700, 300), QPoint(420, 320), inside })
            xdo({ "mousemove", QString::number(step.x()), QString::number(step.y()) });
    }
    QString sourceResult()
    {
        EXPECT_TRUE(runMainUntil([&] { return source.state() == QProcess::NotRunning; }, 10)) << "the source ends";
        return QString::fromUtf8(source.readAll()).trimmed();
    }

    QImage screen() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    }
    // The frame code of the picture fitted into the window: the 16:9 clip
    // between bars, the 4:3 one filling its width. Cell i is centred at
    // (40·i + 20, height − 20) of a 1280-wide picture, scaled with its width.
    int frameCode() const
    {
        const QImage shot = screen();
        const PlaybackState state = controller->playback()->state();
        const bool small = state.url == TestMedia::counterSmall();
        const double pictureHeight = small ? 480 : 360;
        const double top = (window.height() - pictureHeight) / 2;
        const double scale = window.width() / 1280.0;
        int code = 0;
        for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
            const QColor cell = shot.pixelColor(static_cast<int>((bit * 40 + 20) * scale),
                static_cast<int>(top + pictureHeight - 20 * scale));
            if (cell.red() > 170 && cell.green() > 170)
                code |= 1 << bit;
        }
        return code;
    }
    bool showsOverlay() const { return controller->rootView().isFileDragOverlayVisible(); }

    // The window: the 720p picture between bars of 120 px and the 4:3 one
    // between bars of 60, their code rows clear of the strip.
    const QRect window { 100, 80, 640, 600 };
    const QPoint inside { 400, 250 };
    const QPoint sourceCentre { 900, 400 };
    test::TemporaryFolder folder;
    test::Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
    QProcess source;
};

TEST_F(FileDragOnEngine, AnAcceptedDragTintsTheWholeWindowAndEndsWhenReleasedElsewhere)
{
    // Probes on black: in the bar under the title strip, and in the strip.
    const QPoint bar(320, 100);
    const QPoint strip(320, 12);
    // The drag's source takes the focus, and a video's controls and chrome
    // hide with it: the picture to compare with is the window without them.
    controller->presentation().hideControls();
    runMainUntil([] { return false; }, 0.5);
    const QImage before = screen();
    dragIn({ TestMedia::counterSmall() });
    ASSERT_TRUE(runMainUntil([&] { return showsOverlay(); }, 10)) << "the drag is taken";
    EXPECT_TRUE(controller->mediaReplacement().hasDragCandidate());
    runMainUntil([] { return false; }, 0.2);
    const QImage during = screen();
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    for (const QPoint& probe : { bar, strip }) {
        const QColor under = before.pixelColor(probe);
        const QColor tinted = during.pixelColor(probe);
        const auto expected = [](int below, int tint) { return below * 0.88 + tint * 0.12; };
        EXPECT_NEAR(tinted.red(), expected(under.red(), highlight.red()), 2) << probe.y();
        EXPECT_NEAR(tinted.green(), expected(under.green(), highlight.green()), 2) << probe.y();
        EXPECT_NEAR(tinted.blue(), expected(under.blue(), highlight.blue()), 2) << probe.y();
    }

    // Out again, the button still held: the candidate waits.
    xdo({ "mousemove", QString::number(sourceCentre.x()), QString::number(sourceCentre.y()) });
    ASSERT_TRUE(runMainUntil([&] { return !showsOverlay(); }, 5)) << "the overlay goes with the leave";
    runMainUntil([] { return false; }, 0.5);
    EXPECT_TRUE(controller->mediaReplacement().hasDragCandidate()) << "held outside, the drag lives on";

    // Released there: over within 200 ms.
    xdo({ "mouseup", "1" });
    QElapsedTimer released;
    released.start();
    ASSERT_TRUE(runMainUntil([&] { return !controller->mediaReplacement().hasDragCandidate(); }, 5));
    EXPECT_LE(released.elapsed(), 200) << "ms until the candidate was cancelled";
    EXPECT_FALSE(showsOverlay());
    sourceResult();
    EXPECT_EQ(controller->playback()->state().url, TestMedia::counter720p()) << "the clip plays on";
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);
}

TEST_F(FileDragOnEngine, ADroppedClipPlaysInTheWindow)
{
    dragIn({ TestMedia::counterSmall() });
    ASSERT_TRUE(runMainUntil([&] { return showsOverlay(); }, 10));
    xdo({ "mouseup", "1" });
    EXPECT_EQ(sourceResult(), "copied");
    ASSERT_TRUE(runMainUntil([&] {
        return controller->playback()->state().url == TestMedia::counterSmall()
            && !controller->mediaReplacement().isTransitioning();
    })) << controller->playback()->state().url.value_or("none")
        << " " << ::testing::PrintToString(recording.log);
    const int first = frameCode();
    ASSERT_TRUE(runMainUntil([&] { return frameCode() > first; }, 5)) << "its frame codes advance from " << first;
    EXPECT_FALSE(showsOverlay());
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);
}

// The dragged clip loads in a second playback while it is only hovered; the
// drop hands the window over to it without a blank picture between, and it
// plays on.
TEST_F(FileDragOnEngine, ADraggedClipPreloadsAndItsDropShowsItWithNothingBlankBetween)
{
    const std::shared_ptr<PlaybackControlling> playing = controller->playback();
    dragIn({ TestMedia::counter720pWarm() });
    ASSERT_TRUE(runMainUntil([&] { return showsOverlay(); }, 10)) << "the candidate knows the file";
    const auto candidate = controller->mediaReplacement().dragCandidatePlayback();
    ASSERT_TRUE(candidate);
    EXPECT_NE(candidate, playing);
    EXPECT_EQ(candidate->state().url, TestMedia::counter720pWarm());
    EXPECT_EQ(candidate->state().mediaKind, MediaKind::video);
    EXPECT_EQ(controller->playback(), playing) << "hovering changes nothing of what plays";
    EXPECT_TRUE(playing->state().isPlaying());
    // Long enough for the engine to give up waiting for its first frame.
    runMainUntil([] { return false; }, 1.0);

    // The 16:9 picture between bars of 120 px.
    test::PictureSampler sampler(QRectF(window.x(), window.y() + 120, 640, 360));
    runMainUntil([] { return false; }, 0.2);
    const auto dropped = test::SamplerClock::now();
    xdo({ "mouseup", "1" });
    ASSERT_TRUE(runMainUntil([&] { return controller->playback() == candidate && !controller->mediaReplacement().isTransitioning(); }))
        << "the candidate commits";
    const auto committed = test::SamplerClock::now();
    runMainUntil([] { return false; }, 1.0);
    const std::vector<test::Sample> samples = sampler.stop();
    EXPECT_EQ(sourceResult(), "copied");

    std::vector<test::Sample> watched;
    for (const test::Sample& each : samples) {
        if (each.time >= dropped && each.time <= committed + std::chrono::seconds(1))
            watched.push_back(each);
    }
    ASSERT_GT(watched.size(), 50u) << "a sample every 5 ms or so";
    bool seenB = false;
    for (const test::Sample& each : watched) {
        const test::Clip clip = each.clip();
        ASSERT_NE(clip, test::Clip::neither)
            << "at " << std::chrono::duration<double>(each.time - dropped).count() << " s after the drop: " << each.describe();
        EXPECT_FALSE(seenB && clip == test::Clip::a) << "A came back after B";
        seenB = seenB || clip == test::Clip::b;
    }
    ASSERT_TRUE(seenB);
    const auto firstB = std::find_if(
        watched.begin(), watched.end(), [](const test::Sample& each) { return each.clip() == test::Clip::b; });
    EXPECT_GT(watched.back().frame(), firstB->frame() + 10) << "B plays";
    EXPECT_FALSE(showsOverlay());
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);
}

TEST_F(FileDragOnEngine, ASubtitleFileDroppedAloneJoinsWhatPlaysWithoutAReload)
{
    controller->playback()->refreshTrackList();
    const std::size_t tracks = controller->playback()->state().subtitleTracks.size();
    dragIn({ TestMedia::externalSubtitles() });
    ASSERT_TRUE(runMainUntil([&] { return showsOverlay(); }, 10)) << "accepted at once";
    int last = frameCode();
    xdo({ "mouseup", "1" });
    EXPECT_EQ(sourceResult(), "copied");
    bool reset = false;
    ASSERT_TRUE(runMainUntil(
        [&] {
            const int code = frameCode();
            reset = reset || code < last;
            last = std::max(last, code);
            controller->playback()->refreshTrackList();
            return controller->playback()->state().subtitleTracks.size() > tracks;
        },
        10))
        << "a subtitle track appears";
    runMainUntil([&] {
        const int code = frameCode();
        reset = reset || code < last;
        last = std::max(last, code);
        return false;
    },
        0.5);
    EXPECT_FALSE(reset) << "the frame code never went back";
    EXPECT_EQ(controller->playback()->state().url, TestMedia::counter720p());
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);
}

} // namespace
} // namespace orvan
