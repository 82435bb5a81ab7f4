// The program's player window on the real engine and the X server, playing
// a copy of the counter clip in a folder of the test's own, while the copy
// is renamed, moved into a subfolder or deleted under it: the window
// follows the file without a new load, and the picture keeps advancing.
// And the launch's return to the copy as the last session left it.
#include "Application/PlaybackComposition.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

class FollowingTheOpenFileOnEngine : public ::testing::Test {
protected:
    FollowingTheOpenFileOnEngine()
    {
        Log::setSinkForTesting([this](std::string_view line) {
            const std::lock_guard guard(writtenLock);
            written.emplace_back(line);
        });
    }
    ~FollowingTheOpenFileOnEngine() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    // The copy playing in a letterboxed window, its picture above the strip.
    void play()
    {
        std::filesystem::copy_file(TestMedia::counter720p(), copy);
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = store;
        controller = PlayerWindowController::create(std::move(dependencies));
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
        controller->open(copy, true, true);
        ASSERT_TRUE(runMainUntil([&] { return controller->hasSizedCurrentFile(); })) << "sized for the clip";
        controller->playerWindow().setGeometry(100, 80, 640, 480);
        ASSERT_TRUE(runMainUntil([&] {
            return view().size() == QSize(640, 480) && playback().state().isPlaying() && shownFrame() > 0;
        })) << "the copy plays";
        ASSERT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { copy });
    }
    PlaybackControlling& playback() const { return *controller->playback(); }
    MPVRenderView& view() const { return dynamic_cast<MPVRenderView&>(*playback().videoView()); }
    int shownFrame() const { return test::drawnFrameCode(view().grabFramebuffer(), QRectF(0, 60, 640, 360)); }
    std::string title() const { return controller->playerWindow().windowTitle().toStdString(); }
    std::string filePath() const { return controller->playerWindow().windowFilePath().toStdString(); }
    // The picture moves on past where it was.
    bool advancesPast(int frame) const
    {
        return runMainUntil([&] { return shownFrame() > frame + 5; }, 10);
    }
    // Within a second the window names the file at its new place, with
    // no new load and the picture advancing.
    void expectFollowed(const std::filesystem::path& to)
    {
        test::TraceCapture trace;
        const int before = shownFrame();
        QElapsedTimer took;
        took.start();
        std::filesystem::rename(copy, to);
        ASSERT_TRUE(runMainUntil([&] { return filePath() == to.string(); }, 5)) << filePath();
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(title(), to.filename().string());
        EXPECT_EQ(playback().state().url, to);
        EXPECT_TRUE(advancesPast(before)) << "shows " << shownFrame() << " after " << before;
        EXPECT_EQ(trace.stop({ "media.loadRequested" }).size(), 0u) << "no new load";
        EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { to });
    }

    test::TemporaryFolder folder;
    const std::filesystem::path copy = folder / "counter.mp4";
    std::shared_ptr<PersistenceStore> store = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" });
    std::shared_ptr<PlayerWindowController> controller;
    std::mutex writtenLock;
    std::vector<std::string> written;
};

TEST_F(FollowingTheOpenFileOnEngine, ARenamedCopyIsFollowedWithoutANewLoad)
{
    play();
    expectFollowed(folder / "renamed counter.mp4");
}

TEST_F(FollowingTheOpenFileOnEngine, ACopyMovedIntoASubfolderIsFollowedTheSame)
{
    play();
    std::filesystem::create_directory(folder / "sub");
    expectFollowed(folder / "sub" / "counter.mp4");
}

TEST_F(FollowingTheOpenFileOnEngine, ADeletedCopyPlaysOnUnderItsNameWithOneNotice)
{
    play();
    const int before = shownFrame();
    std::filesystem::remove(copy);
    const auto notices = [&] {
        const std::lock_guard guard(writtenLock);
        return std::count_if(written.begin(), written.end(),
            [](const std::string& line) { return line.find("was deleted") != std::string::npos; });
    };
    ASSERT_TRUE(runMainUntil([&] { return notices() > 0; }, 5));
    EXPECT_TRUE(advancesPast(before)) << "shows " << shownFrame() << " after " << before;
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(title(), "counter.mp4");
    EXPECT_EQ(playback().state().url, copy);
}

TEST_F(FollowingTheOpenFileOnEngine, ARenameAfterTheCloseChangesNothing)
{
    play();
    controller->closeMedia(true, std::nullopt);
    ASSERT_EQ(title(), "Orvan");
    const auto renamed = folder / "after.mp4";
    std::filesystem::rename(copy, renamed);
    // Long enough for a report to have come, as the renames above do.
    QElapsedTimer waited;
    waited.start();
    runMainUntil([&] { return waited.elapsed() > 500; }, 2);
    EXPECT_EQ(title(), "Orvan");
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { copy });
}

// The launch without a file: the saved session's file opens paused where
// it was left, in the saved frame, and is not noted as a recent document.
TEST_F(FollowingTheOpenFileOnEngine, ALaunchWithoutAFileReopensTheLastSessionPausedInItsFrame)
{
    std::filesystem::copy_file(TestMedia::counter720p(), copy);
    store->setLastMediaSession(SavedMediaSession {
        .url = copy, .mediaState = { .position = 4 }, .windowFrame = "{{120, 100}, {640, 480}}" });
    PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
    dependencies.persistence = store;
    controller = PlayerWindowController::create(std::move(dependencies));
    ASSERT_TRUE(controller->restoreLastSessionIfAvailable());
    ASSERT_TRUE(runMainUntil([&] {
        return controller->playerWindow().isVisible() && playback().state().url == copy && view().hasDrawnFrame();
    })) << "revealed with the file";
    EXPECT_TRUE(playback().state().isPaused);
    EXPECT_NEAR(playback().state().position, 4, 0.05);
    EXPECT_EQ(controller->playerWindow().geometry(), QRect(120, 100, 640, 480));
    EXPECT_TRUE(store->recentDocumentURLs().empty());
    EXPECT_EQ(title(), "counter.mp4");
}

} // namespace
} // namespace orvan
