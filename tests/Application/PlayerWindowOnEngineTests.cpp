// The player window controller as the program makes it, on the real engine
// and the X server: a clip opened, played and stepped through its window,
// the order in which its first states and a display refresh reach the
// coordinators, the strip on a resized window, and the files it cannot play.
#include "Application/PlaybackComposition.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "RecordingCoordinators.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "ScreenPointer.hpp"
#include "StripEngineFixture.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "WithMediaReplacement.hpp"
#include "WithoutFileReadOverride.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <unistd.h>

namespace orvan {
namespace {

using RecordedLog = test::Log;
using test::runMainUntil;
using test::TestMedia;

class PlayerWindowOnEngine : public ::testing::Test {
protected:
    PlayerWindowOnEngine()
    {
        Log::setSinkForTesting([](std::string_view) {});
    }
    ~PlayerWindowOnEngine() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    // The program's own controller, with a store of the test's own and the
    // open errors recorded (or alerted, with none recorded); with recording
    // coordinators, but for the media replacement that loads the files.
    void make(bool recordsCoordinators = false, bool recordsErrors = true)
    {
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        if (recordsErrors)
            dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
        if (recordsCoordinators) {
            dependencies.coordinators = test::withMediaReplacement(test::recordingFactory(recording));
        }
        controller = PlayerWindowController::create(std::move(dependencies));
        // The program's shell reports the application active; without it the
        // window would count every activation as a loss of the focus.
        controller->applicationFocusChanged(true);
    }
    // Opened as at launch, the window sizes itself to the clip; a frame
    // given is then put on it as a user leaves it.
    void open(const std::filesystem::path& clip, std::optional<QRect> frame = std::nullopt)
    {
        controller->playerWindow().setGeometry(100, 80, 960, 540);
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
        controller->open(clip, true, true);
        if (!frame)
            return;
        ASSERT_TRUE(runMainUntil([&] { return controller->hasSizedCurrentFile(); })) << "sized for the clip";
        controller->playerWindow().setGeometry(*frame);
        ASSERT_TRUE(runMainUntil([&] { return view().size() == frame->size(); }));
    }
    PlaybackControlling& playback() const { return *controller->playback(); }
    MPVRenderView& view() const { return dynamic_cast<MPVRenderView&>(*playback().videoView()); }
    // The code along the bottom of the picture, which the strip's backdrop
    // darkens where it covers it: the windows the keys are tested in leave
    // the picture above the strip.
    int shownFrame() const { return test::drawnFrameCode(view().grabFramebuffer(), pictureArea); }
    bool shows(int frame) const
    {
        return runMainUntil([&] { return shownFrame() == frame; });
    }
    // Whether the entries come in this order, one right after another,
    // somewhere in the log.
    bool logHolds(const RecordedLog& sequence) const
    {
        return std::search(recording.log.begin(), recording.log.end(), sequence.begin(), sequence.end())
            != recording.log.end();
    }

    test::TemporaryFolder folder;
    test::Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
    QRectF pictureArea;
};

TEST_F(PlayerWindowOnEngine, PlaysTheFileInItsWindowTitledByTheFileWithTheStripAtTheBottom)
{
    test::TraceCapture trace;
    make();
    open(TestMedia::counter720p());
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying() && view().hasDrawnFrame(); }))
        << "the clip plays";
    const PlayerWindow& window = controller->playerWindow();
    EXPECT_EQ(window.windowTitle().toStdString(), "counter-720p25.mp4");
    EXPECT_EQ(window.windowFilePath().toStdString(), TestMedia::counter720p().string());
    EXPECT_EQ(window.titleStrip().displayedTitle().toStdString(), "counter-720p25.mp4");
    // At the clip's own size, centred on the 1920×1080 screen.
    EXPECT_EQ(window.geometry(), QRect(320, 180, 1280, 720));
    // The pointer moved over the video shows the strip.
    test::ScreenPointer pointer(*controller->playerWindow().windowHandle());
    pointer.moveTo(controller->playerWindow().mapToGlobal(QPointF(640, 300)));
    const ControlsView& strip = controller->controlsView();
    EXPECT_TRUE(strip.isVisuallyShown());
    EXPECT_EQ(strip.geometry(), QRect(0, 660, 1280, 60));

    controller->playerWindow().resize(800, 450);
    ASSERT_TRUE(runMainUntil([&] { return strip.geometry() == QRect(0, 390, 800, 60); }, 5))
        << strip.geometry().y() << " " << strip.geometry().width();
    EXPECT_EQ(controller->statusDisplayView().geometry(), strip.geometry());
    EXPECT_EQ(view().geometry(), QRect(0, 0, 800, 450));

    // A click on the glyph in the middle of the strip pauses, recorded as
    // the click before the operation it starts.
    // The pointer comes onto the strip first, which shows it again had it
    // hidden itself meanwhile.
    const QPointF glyph = controller->playerWindow().mapToGlobal(QPointF(400, 390 + 30));
    pointer.moveTo(glyph);
    pointer.click(glyph);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPaused; })) << "the click pauses";
    const auto records = trace.stop({ "controls.playPauseClicked", "playPause.activated" });
    EXPECT_EQ(test::names(records), (std::vector<std::string> { "controls.playPauseClicked", "playPause.activated" }));
    std::string report;
    EXPECT_TRUE(test::traceIsClean(trace.file(), report)) << report;
}

TEST_F(PlayerWindowOnEngine, ItsFirstStatesFanOutInOrderAndEachRefreshRunsTheTickInOrder)
{
    make(true);
    recording.log.clear();
    open(TestMedia::counter720p());
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying(); })) << "the clip plays";
    test::runFor(0.3);
    // The first state with the file: it is new media.
    EXPECT_TRUE(logHolds({
        "videoClicks.reconcile",
        "navigation.reconcilePlaybackState",
        "videoClicks.reconcile",
    }));
    EXPECT_TRUE(logHolds({
        "navigation.mediaChanged",
        "volume.observe",
        "presentation.playbackIdentityChanged",
        "presentation.controlsPlaybackStateChanged mediaChanged=1",
        "geometry.updateForPlaybackState requested=1",
        "trackSelection.applyPendingSelection",
        "presentation.applyPureWhiteWindowTitle",
    }));
    EXPECT_EQ(std::count(recording.log.begin(), recording.log.end(), "navigation.mediaChanged"), 1);
    // One refresh: the held keys, the frame hold, the playback's playhead
    // (not recorded), the gesture, the volume motions and the subtitle lift.
    EXPECT_TRUE(logHolds({
        "navigation.keyboardTimeNavigationMotion",
        "navigation.updateKeyboardFrameHold",
        "gestures.scrubMotion",
        "volume.keyboardMotion",
        "presentation.updateSubtitleControlAvoidance",
        "navigation.keyboardTimeNavigationMotion",
    }));
    // The strip holds what the playback presents after each refresh.
    EXPECT_EQ(controller->controlsView().playheadPresentation().has_value(),
        playback().playheadPresentation().has_value());
}

// The keys as a user types them: the picture shows the frame each key
// leads to.
TEST_F(PlayerWindowOnEngine, KeysMoveThePictureFrameByFrameAndByTenths)
{
    make();
    // The 16:9 picture between bars of 60 px, the lower one under the strip.
    open(TestMedia::counter720p(), QRect(100, 80, 640, 480));
    pictureArea = QRectF(0, 60, 640, 360);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying(); })) << "the clip plays";
    QWidget& keys = controller->rootView();
    QTest::keyClick(&keys, Qt::Key_Space);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPaused; })) << "Space pauses";
    QTest::keyClick(&keys, Qt::Key_Home);
    ASSERT_TRUE(shows(0)) << "Home shows the first frame, not " << shownFrame();
    QTest::keyClick(&keys, Qt::Key_Period);
    EXPECT_TRUE(shows(1)) << "shows " << shownFrame();
    QTest::keyClick(&keys, Qt::Key_Period);
    EXPECT_TRUE(shows(2)) << "shows " << shownFrame() << " at " << playback().state().position;
    QTest::keyClick(&keys, Qt::Key_Comma);
    EXPECT_TRUE(shows(1)) << "shows " << shownFrame();
    // Half of the 10 s clip at 25 frames a second.
    QTest::keyClick(&keys, Qt::Key_5);
    EXPECT_TRUE(shows(125)) << "shows " << shownFrame();
    EXPECT_EQ(playback().userFacingPlaybackState(), UserFacingPlaybackState::paused);
}

// The sizes the pipeline renders at: its target and every slot it has
// rendered into.
struct RenderSizes {
    FrameRenderSize target;
    std::set<std::pair<double, double>> slotSizes;
};

RenderSizes renderSizes(MPVRenderView& view)
{
    return view.framePipeline()->inspect([](const FramePipelineState& state) {
        RenderSizes sizes { state.configuration.targetSize, {} };
        for (const auto& slot : state.frameSlots) {
            if (slot.size.isRenderable())
                sizes.slotSizes.emplace(slot.size.width, slot.size.height);
        }
        return sizes;
    });
}

// Dragging the right edge as a user does, while the clip plays: the window
// follows every step in the video's shape, while the frames keep their
// rendered size until the release; the next frames are rendered at the new
// size and fill the window.
TEST_F(PlayerWindowOnEngine, ResizesInTheVideosShapeAndRendersTheNewSizeOnRelease)
{
    make();
    open(TestMedia::counter720p(), QRect(100, 80, 960, 540));
    PlayerWindow& window = controller->playerWindow();
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying(); })) << "the clip plays";
    ASSERT_TRUE(runMainUntil([&] { return renderSizes(view()).slotSizes.contains({ 960, 540 }); }));
    // Slots keep the size they were last rendered at: those from before the
    // drag are all a step may show.
    const auto original = renderSizes(view()).slotSizes;

    test::ScreenPointer pointer(*window.windowHandle());
    QWidget& handle = window.resizeHandles().handle(ResizeEdge::right);
    const QPoint grab = handle.mapToGlobal(handle.rect().center());
    std::set<std::pair<double, double>> targets;
    pointer.press(grab);
    EXPECT_TRUE(view().inLiveResize());
    for (int step = 1; step <= 10; ++step) {
        pointer.moveTo(grab + QPoint(20 * step, 0));
        const int width = 960 + 20 * step;
        const int height = static_cast<int>(std::lround(width * 9.0 / 16));
        EXPECT_TRUE(runMainUntil([&] { return window.size() == QSize(width, height); }, 5))
            << "step " << step << ": " << window.width() << "×" << window.height();
        QCoreApplication::processEvents();
        const auto sizes = renderSizes(view());
        targets.emplace(sizes.target.width, sizes.target.height);
        EXPECT_TRUE(std::ranges::includes(original, sizes.slotSizes)) << "step " << step;
    }
    pointer.release(grab + QPoint(200, 0));
    EXPECT_FALSE(view().inLiveResize());
    EXPECT_EQ(window.size(), QSize(1160, 653));
    const auto sizes = renderSizes(view());
    targets.emplace(sizes.target.width, sizes.target.height);
    EXPECT_EQ(targets, (std::set<std::pair<double, double>> { { 960, 540 }, { 1160, 653 } }))
        << "the target changes once, at the release";
    ASSERT_TRUE(runMainUntil([&] { return renderSizes(view()).slotSizes.contains({ 1160, 653 }); }));

    // The picture fills the window: the clip's blue-grey reaches every edge.
    ASSERT_TRUE(runMainUntil([&] { return view().grabFramebuffer().size() == QSize(1160, 653); }));
    const QImage picture = view().grabFramebuffer();
    for (const QPoint probe : { QPoint(2, 2), QPoint(1157, 2), QPoint(1157, 650), QPoint(600, 650), QPoint(2, 300) }) {
        const QColor colour = picture.pixelColor(probe);
        EXPECT_NEAR(colour.red(), 0x20, 12) << probe.x() << "," << probe.y();
        EXPECT_NEAR(colour.green(), 0x30, 12) << probe.x() << "," << probe.y();
        EXPECT_NEAR(colour.blue(), 0x40, 12) << probe.x() << "," << probe.y();
    }
}

// A paused picture gets no new frames from the engine: a new window size
// has it rendered again at that size, from a drag as from a size set at once.
TEST_F(PlayerWindowOnEngine, APausedPictureIsRenderedAgainAtTheWindowsNewSize)
{
    make();
    open(TestMedia::counter720p(), QRect(100, 80, 960, 540));
    PlayerWindow& window = controller->playerWindow();
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying(); })) << "the clip plays";
    ASSERT_TRUE(runMainUntil([&] { return renderSizes(view()).slotSizes.contains({ 960, 540 }); }));
    playback().setPaused(true);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPaused; }));
    test::runFor(0.3);

    window.resize(800, 450);
    EXPECT_TRUE(runMainUntil([&] { return renderSizes(view()).slotSizes.contains({ 800, 450 }); }, 10));

    test::ScreenPointer pointer(*window.windowHandle());
    QWidget& handle = window.resizeHandles().handle(ResizeEdge::right);
    const QPoint grab = handle.mapToGlobal(handle.rect().center());
    pointer.press(grab);
    pointer.moveTo(grab + QPoint(160, 0));
    ASSERT_TRUE(runMainUntil([&] { return window.size() == QSize(960, 540); }, 5));
    pointer.release(grab + QPoint(160, 0));
    EXPECT_TRUE(runMainUntil([&] { return renderSizes(view()).slotSizes.contains({ 960, 540 }); }, 10))
        << "rendered again at the size the drag ended on";
    EXPECT_TRUE(playback().state().isPaused);
}

// Each file that cannot be played gets its own reason, and the window, with
// nothing playing, closes with the alert.
TEST_F(PlayerWindowOnEngine, SaysWhyAFileCannotBePlayed)
{
    const auto bad = folder.path() / "bad input";
    std::filesystem::create_directories(bad / "a folder.mp4");
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(bad / name, std::ios::binary) << content;
        return bad / name;
    };
    std::string noise(4096, '\0');
    for (std::size_t index = 0; index < noise.size(); ++index)
        noise[index] = static_cast<char>((index * 2654435761u) >> 13);
    const auto locked = write("locked.mp4", "data");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const struct {
        std::filesystem::path file;
        std::string reason;
    } cases[] = {
        { bad / "missing.mp4", "The selected item is not a readable local file. Nothing exists at this path." },
        { bad / "a folder.mp4", "The selected item is not a readable local file. It is a folder." },
        { locked, "The selected item is not a readable local file. You do not have permission to read it." },
        { write("empty.mp4", ""), "The file is empty." },
        { write("noise.mp4", noise), "It is not a media file Orvan can read (unrecognized file format)." },
        { write("notes.mp4", "Shopping list\nmilk\n"), "It is not a media file Orvan can read (unrecognized file format)." },
        // Lists of other files, which the engine does not follow.
        { write("playlist.mp4", "#EXTM3U\n" + TestMedia::counterSmall().string() + "\n"),
            "It is a list of other files, not a media file." },
        { write("edit-list.mp4", "# mpv EDL v0\n" + TestMedia::counterSmall().string() + "\n"),
            "It is a list of other files, not a media file." },
    };
    for (const auto& each : cases) {
        // A privileged test run reads every file unless told not to.
        std::optional<test::WithoutFileReadOverride> asUser;
        if (each.file == locked && !asUser.emplace())
            continue;
        recording.log.clear();
        make();
        open(each.file);
        ASSERT_TRUE(runMainUntil([&] { return !recording.log.empty(); })) << each.file;
        EXPECT_EQ(recording.log, (RecordedLog { "openError " + each.file.filename().string() + ": " + each.reason }));
        EXPECT_FALSE(controller->playerWindow().isVisible()) << "the window closed with the alert";
        EXPECT_TRUE(controller->closedAfterFailedOpen());
        controller->prepareForTermination();
        controller.reset();
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    // Opened from the empty window on screen, the file gets its alert and
    // the window stays as it was.
    recording.log.clear();
    make();
    controller->playerWindow().setGeometry(100, 80, 960, 540);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
    controller->open(bad / "noise.mp4", false, false);
    ASSERT_TRUE(runMainUntil([&] { return !recording.log.empty(); }));
    EXPECT_EQ(recording.log.size(), 1u);
    EXPECT_TRUE(controller->playerWindow().isVisible());
    EXPECT_FALSE(controller->closedAfterFailedOpen());
}

// The alert itself, as the user answers it: the file's name in its message,
// the reason beneath, one OK button.
TEST_F(PlayerWindowOnEngine, TheAlertNamesTheFileAndSaysWhy)
{
    make(false, false);
    QString message;
    QString reason;
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        message = alert->text();
        reason = alert->informativeText();
        for (auto* button : alert->buttons())
            buttons << button->text().remove('&');
        alert->buttons().front()->click();
    });
    answer.start(10);
    open("/nonexistent/missing file.mp4");
    answer.stop();
    EXPECT_EQ(message.toStdString(), "Orvan couldn’t open “missing file.mp4”.");
    EXPECT_EQ(reason, "The selected item is not a readable local file. Nothing exists at this path.");
    EXPECT_EQ(buttons, QStringList { "OK" });
    EXPECT_TRUE(controller->closedAfterFailedOpen());
    EXPECT_FALSE(controller->playerWindow().isVisible());
}

} // namespace
} // namespace orvan
