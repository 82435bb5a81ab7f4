// The presenter of the open file on real temporary files: what it reports
// as a move, on which thread and how often, and what it does not.
#include "MainLoop.hpp"
#include "Platform/Files/LoadedMediaFilePresenter.hpp"
#include "TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace orvan {
namespace {

struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
    bool onMainThread = false;
    bool operator==(const Move&) const = default;
};

class LoadedMediaFilePresenterTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::filesystem::path& path)
    {
        std::ofstream(path) << "data";
        return path;
    }
    // A presenter on the file that notes every move it reports.
    std::shared_ptr<LoadedMediaFilePresenter> follow(const std::filesystem::path& path, std::vector<Move>& moves)
    {
        auto presenter = LoadedMediaFilePresenter::create(path,
            [&moves](LoadedMediaFilePresenter&, const std::filesystem::path& from, const std::filesystem::path& to) {
                moves.push_back({ from, to, QThread::currentThread() == QCoreApplication::instance()->thread() });
            });
        presenter->startObservingFileSystem();
        EXPECT_TRUE(presenter->isObservingFileSystem());
        return presenter;
    }
    // Runs the main loop until a rename of another watched file has been
    // reported: whatever the file under test would have reported by then
    // has been.
    void settle()
    {
        std::vector<Move> sentinelMoves;
        const auto sentinel = follow(file(folder / "sentinel"), sentinelMoves);
        std::filesystem::rename(folder / "sentinel", folder / "sentinel moved");
        ASSERT_TRUE(test::runMainUntil([&] { return !sentinelMoves.empty(); }, 10));
        std::filesystem::remove(folder / "sentinel moved");
    }

    test::TemporaryFolder folder;
};

TEST_F(LoadedMediaFilePresenterTest, ReportsEachRenameAndMoveOnceOnTheMainThread)
{
    std::vector<Move> moves;
    const auto presenter = follow(file(folder / "a.mp4"), moves);
    std::filesystem::rename(folder / "a.mp4", folder / "b.mp4");
    ASSERT_TRUE(test::runMainUntil([&] { return moves.size() == 1; }, 10));
    EXPECT_EQ(moves[0], (Move { folder / "a.mp4", folder / "b.mp4", true }));
    EXPECT_EQ(presenter->presentedItemURL(), folder / "b.mp4");

    std::filesystem::rename(folder / "b.mp4", folder / "c.mp4");
    ASSERT_TRUE(test::runMainUntil([&] { return moves.size() == 2; }, 10));
    EXPECT_EQ(moves[1], (Move { folder / "b.mp4", folder / "c.mp4", true }));

    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::rename(folder / "c.mp4", folder / "elsewhere" / "d.mp4");
    ASSERT_TRUE(test::runMainUntil([&] { return moves.size() == 3; }, 10));
    EXPECT_EQ(moves[2], (Move { folder / "c.mp4", folder / "elsewhere" / "d.mp4", true }));

    // A move seen twice, or to where the file already is, is reported once.
    presenter->presentedItemDidMove(folder / "elsewhere" / "d.mp4");
    settle();
    EXPECT_EQ(moves.size(), 3u);
}

// The file's last name going is reported as its deletion, once; a name it
// keeps elsewhere leaves it the file it was.
TEST_F(LoadedMediaFilePresenterTest, ADeletionANewFileOfTheSameNameOrACopyElsewhereIsNoMove)
{
    const auto otherFileSystem = std::filesystem::path("/dev/shm");
    struct stat here { };
    struct stat there { };
    const bool hasOtherFileSystem = ::stat(folder.path().c_str(), &here) == 0
        && ::stat(otherFileSystem.c_str(), &there) == 0 && here.st_dev != there.st_dev;
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        int deletions = 1;
    } cases[] = {
        { "deleted", [](const std::filesystem::path& path) { std::filesystem::remove(path); } },
        { "deleted, a second name kept",
            [](const std::filesystem::path& path) {
                std::filesystem::create_hard_link(path, path.string() + ".kept");
                std::filesystem::remove(path);
            },
            0 },
        { "deleted and made anew",
            [this](const std::filesystem::path& path) {
                std::filesystem::remove(path);
                file(path);
            } },
        { "renamed, then deleted before the report",
            [](const std::filesystem::path& path) {
                std::filesystem::rename(path, path.string() + ".renamed");
                std::filesystem::remove(path.string() + ".renamed");
            } },
        // What a move to another file system is: a copy, then a deletion.
        { "moved to another file system",
            [&](const std::filesystem::path& path) {
                const auto copy = otherFileSystem / ("orvan-presenter-" + std::to_string(::getpid()));
                std::filesystem::copy_file(path, copy);
                std::filesystem::remove(path);
                std::filesystem::remove(copy);
            } },
    };
    for (const auto& each : cases) {
        if (std::string(each.name) == "moved to another file system" && !hasOtherFileSystem)
            continue;
        std::vector<Move> moves;
        const auto path = file(folder / "watched.mp4");
        const auto presenter = follow(path, moves);
        int deletions = 0;
        presenter->setOnDeletion([&](LoadedMediaFilePresenter&) { ++deletions; });
        each.change(path);
        settle();
        EXPECT_TRUE(moves.empty()) << each.name;
        EXPECT_EQ(deletions, each.deletions) << each.name;
        std::filesystem::remove(path);
        std::filesystem::remove(path.string() + ".kept");
    }
}

// The watch is on the file itself: a folder above it that is renamed moves
// the file too, but no report comes (a limit of the player, in the README).
TEST_F(LoadedMediaFilePresenterTest, ARenamedFolderAboveTheFileIsNotSeen)
{
    std::vector<Move> moves;
    std::filesystem::create_directories(folder / "inner");
    const auto presenter = follow(file(folder / "inner" / "a.mp4"), moves);
    int deletions = 0;
    presenter->setOnDeletion([&](LoadedMediaFilePresenter&) { ++deletions; });
    std::filesystem::rename(folder / "inner", folder / "renamed");
    settle();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(deletions, 0);
}

TEST_F(LoadedMediaFilePresenterTest, APresenterReleasedBeforeItsReportDoesNothing)
{
    std::vector<Move> moves;
    auto renamed = follow(file(folder / "a.mp4"), moves);
    std::filesystem::rename(folder / "a.mp4", folder / "b.mp4");
    renamed.reset();
    // Also once the move is known but not yet reported.
    auto told = follow(file(folder / "c.mp4"), moves);
    told->presentedItemDidMove(folder / "d.mp4");
    told.reset();
    settle();
    EXPECT_TRUE(moves.empty());
}

TEST_F(LoadedMediaFilePresenterTest, AFileThatCannotBeOpenedHasNoWatch)
{
    std::vector<Move> moves;
    const auto presenter = LoadedMediaFilePresenter::create(folder / "missing.mp4", {});
    presenter->startObservingFileSystem();
    EXPECT_FALSE(presenter->isObservingFileSystem());
    EXPECT_EQ(presenter->presentedItemURL(), folder / "missing.mp4");
}

} // namespace
} // namespace orvan
