/*
 * Runs BasicPlayerWindow on the real engine and judges it by the picture, the window's size and
 * the failure texts it gives. A test silences the log, builds a window from
 * PlaybackComposition::compose, shows it and opens a file; playing and drawing come later, so it
 * turns the main loop with runMainUntil until the expected state appears. Pictures are read back
 * with grabFramebuffer and render sizes from the pipeline's state. The log sink is shared by the
 * whole process, so a test ends by setting an empty one.
 */
#include "Application/BasicPlayer/BasicPlayerWindow.hpp"
#include "Application/PlaybackComposition.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "ScreenPointer.hpp"
#include "TestMedia.hpp"
#include "WithoutFileReadOverride.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvan {
namespace {

using test::runMainUntil;

using test::TestMedia;

// The cast is to a reference, so a view of another type throws std::bad_cast instead of giving a
// null pointer to be used later.
MPVRenderView& videoView(const BasicPlayerWindow& window) { return dynamic_cast<MPVRenderView&>(*window.videoView()); }

TEST(BasicPlayerWindow, PlaysTheFileItIsGiven)
{
    Log::setSinkForTesting([](std::string_view) {});
    BasicPlayerWindow window(PlaybackComposition::compose);
    std::vector<QString> failures;
    // Set before open, so a failure reported during the call is caught too. Where no handler is
    // set, as in the alert test below, the window shows a message box.
    window.onOpenFailure = [&](const QString& message, const QString&) { failures.push_back(message); };
    window.show();
    window.open(TestMedia::counterSmall());
    EXPECT_TRUE(runMainUntil([&] { return videoView(window).hasDrawnFrame(); })) << "no frame of the clip was drawn";
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(window.isVisible());
    Log::setSinkForTesting({});
}

// The keys as a user types them, on the real engine: the picture shows the
// frame each key leads to.
TEST(BasicPlayerWindow, KeysMoveThePictureFrameByFrameAndByTenths)
{
    Log::setSinkForTesting([](std::string_view) {});
    BasicPlayerWindow window(PlaybackComposition::compose);
    window.resize(640, 360);
    window.show();
    window.open(TestMedia::counter720p());
    MPVRenderView& view = videoView(window);
    // Grabs the framebuffer anew on each call, so polling it in shows sees later frames and a
    // failure message names the frame on screen at that moment.
    const auto shownFrame = [&] { return test::drawnFrameCode(view.grabFramebuffer()); };
    const auto shows = [&](int frame) { return runMainUntil([&] { return shownFrame() == frame; }); };
    ASSERT_TRUE(runMainUntil([&] { return window.playback().state().isPlaying(); })) << "the clip plays";

    QTest::keyClick(&window, Qt::Key_Space);
    // The pause has to hold before any frame is checked: in a playing clip frames 1 and 2 would
    // pass by without a key, and the steps would prove nothing.
    ASSERT_TRUE(runMainUntil([&] { return window.playback().state().isPaused; })) << "Space pauses";
    QTest::keyClick(&window, Qt::Key_Home);
    ASSERT_TRUE(shows(0)) << "Home shows the first frame, not " << shownFrame();
    QTest::keyClick(&window, Qt::Key_Period);
    EXPECT_TRUE(shows(1)) << "shows " << shownFrame();
    QTest::keyClick(&window, Qt::Key_Period);
    EXPECT_TRUE(shows(2)) << "shows " << shownFrame();
    // One step back from frame 2, so frame 1 has to be reached from the other side as well.
    QTest::keyClick(&window, Qt::Key_Comma);
    EXPECT_TRUE(shows(1)) << "shows " << shownFrame();
    // Half of the 10 s clip at 25 frames a second.
    QTest::keyClick(&window, Qt::Key_5);
    EXPECT_TRUE(shows(125)) << "shows " << shownFrame();
    // Neither the steps nor the jump may start the clip again.
    EXPECT_EQ(window.playback().userFacingPlaybackState(), UserFacingPlaybackState::paused);
    Log::setSinkForTesting({});
}

// The sizes the pipeline renders at: its target and every slot it has
// rendered into.
struct RenderSizes {
    // The size the configuration asks for, which can differ from the slots' sizes until frames
    // have been rendered at it.
    FrameRenderSize target;
    std::set<std::pair<double, double>> slotSizes;
};

RenderSizes renderSizes(MPVRenderView& view)
{
    // The sizes are copied into a value inside the callback, so nothing refers to the pipeline's
    // state once inspect has returned. Slots of one size fall together in the set: three at
    // 960×540 give one entry.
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
TEST(BasicPlayerWindow, ResizesInTheVideosShapeAndRendersTheNewSizeOnRelease)
{
    Log::setSinkForTesting([](std::string_view) {});
    BasicPlayerWindow window(PlaybackComposition::compose);
    // 960×540 is exactly 16:9, so the drag starts from a window already in the clip's shape.
    window.setGeometry(100, 80, 960, 540);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.open(TestMedia::counter720p());
    MPVRenderView& view = videoView(window);
    ASSERT_TRUE(runMainUntil([&] { return window.playback().state().isPlaying(); })) << "the clip plays";
    const auto original = std::set<std::pair<double, double>> { { 960, 540 } };
    // Waits until 960×540 is the only size among the slots; one left from an earlier size would
    // fail the comparison at every step of the drag.
    ASSERT_TRUE(runMainUntil([&] { return renderSizes(view).slotSizes == original; }));

    test::ScreenPointer pointer(*window.windowHandle());
    QWidget& handle = window.resizeHandles().handle(ResizeEdge::right);
    // The pointer moves in screen coordinates, and the handle moves with the edge it drags. The
    // grab point is therefore taken once, and each step is measured from it.
    const QPoint grab = handle.mapToGlobal(handle.rect().center());
    std::set<std::pair<double, double>> targets;
    pointer.press(grab);
    EXPECT_TRUE(view.inLiveResize());
    for (int step = 1; step <= 10; ++step) {
        pointer.moveTo(grab + QPoint(20 * step, 0));
        const int width = 960 + 20 * step;
        // The height follows the width at 9/16, rounded to the nearest whole number with halves
        // going up: step 1 gives 980 and 551.25, so 551; step 10 gives 1160 and 652.5, so 653.
        const int height = static_cast<int>(std::lround(width * 9.0 / 16));
        EXPECT_TRUE(runMainUntil([&] { return window.size() == QSize(width, height); }, 5))
            << "step " << step << ": " << window.width() << "×" << window.height();
        // One more round of events after the window has its size, so that a render size wrongly
        // following the drag has a chance to show before it is read.
        QCoreApplication::processEvents();
        const auto sizes = renderSizes(view);
        targets.emplace(sizes.target.width, sizes.target.height);
        EXPECT_EQ(sizes.slotSizes, original) << "step " << step;
    }
    pointer.release(grab + QPoint(200, 0));
    EXPECT_FALSE(view.inLiveResize());
    EXPECT_EQ(window.size(), QSize(1160, 653));
    const auto sizes = renderSizes(view);
    targets.emplace(sizes.target.width, sizes.target.height);
    // The set holds each target seen during the drag and after it. A target that followed the
    // window would add an entry such as 980×551.
    EXPECT_EQ(targets, (std::set<std::pair<double, double>> { { 960, 540 }, { 1160, 653 } }))
        << "the target changes once, at the release";
    // Asks only that the new size is among the slots, since others may still hold a frame of
    // 960×540.
    ASSERT_TRUE(runMainUntil([&] { return renderSizes(view).slotSizes.contains({ 1160, 653 }); }));

    // The picture fills the window: the clip's blue-grey reaches every edge.
    ASSERT_TRUE(runMainUntil([&] { return view.grabFramebuffer().size() == QSize(1160, 653); }));
    const QImage picture = view.grabFramebuffer();
    // The last pixel is (1159, 652), so the probes lie 2 pixels inside the edges. The bottom left
    // corner is left out because the clip's frame code cells begin there, in other colours.
    for (const QPoint probe : { QPoint(2, 2), QPoint(1157, 2), QPoint(1157, 650), QPoint(600, 650), QPoint(2, 300) }) {
        const QColor colour = picture.pixelColor(probe);
        // A tolerance of 12 allows for colour conversion and still tells the picture from a black
        // bar: red is 32 here and would be 0 there.
        EXPECT_NEAR(colour.red(), 0x20, 12) << probe.x() << "," << probe.y();
        EXPECT_NEAR(colour.green(), 0x30, 12) << probe.x() << "," << probe.y();
        EXPECT_NEAR(colour.blue(), 0x40, 12) << probe.x() << "," << probe.y();
    }
    Log::setSinkForTesting({});
}

// Each file that cannot be played gets its own reason, and the window, with
// nothing playing, closes with the alert.
TEST(BasicPlayerWindow, SaysWhyAFileCannotBePlayed)
{
    // The process number keeps test runs going on at the same time out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("orvan-bad-input-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "a folder.mp4");
    // The stream is a temporary that closes at the end of its statement, so the content is on file
    // before the path is returned.
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };
    // The same bytes on every run, computed from the index alone: index 0 gives 0 and index 1
    // gives 187.
    std::string noise(4096, '\0');
    for (std::size_t index = 0; index < noise.size(); ++index)
        noise[index] = static_cast<char>((index * 2654435761u) >> 13);
    const auto locked = write("locked.mp4", "data");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // The files are written while this table is built, before the first window opens. The names
    // all end in .mp4, so the reason has to come from the item itself and not from its extension.
    // Both lists name a clip that exists, so a missing target cannot be what fails them.
    const struct {
        std::filesystem::path file;
        QString reason;
    } cases[] = {
        { folder / "missing.mp4", "The selected item is not a readable local file. Nothing exists at this path." },
        { folder / "a folder.mp4", "The selected item is not a readable local file. It is a folder." },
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
    Log::setSinkForTesting([](std::string_view) {});
    for (const auto& each : cases) {
        // A privileged test run reads every file unless told not to.
        std::optional<test::WithoutFileReadOverride> asUser;
        // Only the locked file needs the override, and it is left out where the override cannot be
        // had. The object lasts to the end of the round, so it covers the whole open.
        if (each.file == locked && !asUser.emplace())
            continue;
        // A new window for each file, so closedAfterFailedOpen and the visibility cannot carry
        // over from the case before.
        BasicPlayerWindow window(PlaybackComposition::compose);
        std::vector<std::pair<QString, QString>> failures;
        window.onOpenFailure = [&](const QString& message, const QString& reason) { failures.emplace_back(message, reason); };
        window.show();
        window.open(each.file);
        ASSERT_TRUE(runMainUntil([&] { return !failures.empty(); })) << each.file;
        EXPECT_EQ(failures.front().first.toStdString(), "Orvan couldn’t open “" + each.file.filename().string() + "”.");
        EXPECT_EQ(failures.front().second, each.reason) << each.file;
        EXPECT_FALSE(window.isVisible()) << "the window closed with the alert";
        EXPECT_TRUE(window.closedAfterFailedOpen());
    }
    Log::setSinkForTesting({});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder);
}

// The alert itself, as the user answers it: the file's name in its message,
// the reason beneath, one OK button.
TEST(BasicPlayerWindow, TheAlertNamesTheFileAndSaysWhy)
{
    Log::setSinkForTesting([](std::string_view) {});
    BasicPlayerWindow window(PlaybackComposition::compose);
    window.show();
    QString message;
    QString reason;
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Null until the alert is up; the timer then simply tries again 10 ms later.
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        // Everything is read before the click, which ends the alert.
        message = alert->text();
        reason = alert->informativeText();
        // An ampersand in a button's text marks its shortcut key and is not part of the label the
        // user reads.
        for (auto* button : alert->buttons())
            buttons << button->text().remove('&');
        alert->buttons().front()->click();
    });
    // Started before open, which does not return while the alert waits for an answer; the timer
    // fires in the alert's own event loop. The checks after open therefore need no waiting.
    answer.start(10);
    window.open("/nonexistent/missing file.mp4");
    answer.stop();
    EXPECT_EQ(message.toStdString(), "Orvan couldn’t open “missing file.mp4”.");
    EXPECT_EQ(reason, "The selected item is not a readable local file. Nothing exists at this path.");
    EXPECT_EQ(buttons, QStringList { "OK" });
    EXPECT_TRUE(window.closedAfterFailedOpen());
    EXPECT_FALSE(window.isVisible());
    Log::setSinkForTesting({});
}

} // namespace
} // namespace orvan
