/*
 * Checks how a path becomes either the path of a readable file or a failure with a kind and a
 * sentence for the user. The tests work on real files, links and permissions in a temporary folder
 * of their own, and compare the whole resolution, so both the kind and the wording count. The last
 * test covers the separate question of whether two paths name one file.
 */
#include "Media/LocalMediaFileResolver.hpp"
#include "WithoutFileReadOverride.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace orvan {
namespace {

using test::WithoutFileReadOverride;

class LocalMediaFileResolverTest : public ::testing::Test {
protected:
    ~LocalMediaFileResolverTest() override
    {
        // Emptying the folder needs write and search permission on the folder itself, whatever the
        // modes of the files in it, so the owner's rights are put back first.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path file(const std::string& name, const std::string& content = "data")
    {
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written before the path is returned.
        std::ofstream(folder_ / name) << content;
        return folder_ / name;
    }

    // A path that resolves is noted as a test failure and a default value returned, so a table of
    // cases runs on to its end.
    LocalMediaFileResolutionFailure failure(const std::filesystem::path& path) const
    {
        const auto result = resolver_.resolve(path);
        if (const auto* failed = std::get_if<LocalMediaFileResolutionFailure>(&result))
            return *failed;
        ADD_FAILURE() << path << " resolved";
        return {};
    }

    std::filesystem::path folder_ = [] {
        // mkdtemp replaces the trailing X characters in place, so it needs a string of its own
        // that it may write to.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-resolver-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    LocalMediaFileResolver resolver_;
};

TEST_F(LocalMediaFileResolverTest, ResolvesReadableFilesAndTheTargetsOfLinks)
{
    const auto movie = file("movie.mp4");
    EXPECT_EQ(resolver_.resolve(movie), LocalMediaFileResolution(movie));
    const auto empty = file("empty.mp4", "");
    EXPECT_EQ(resolver_.resolve(empty), LocalMediaFileResolution(empty)) << "an empty file is the engine's to judge";
    // The link resolves to the path of its target, not to its own.
    std::filesystem::create_symlink(movie, folder_ / "link.mp4");
    EXPECT_EQ(resolver_.resolve(folder_ / "link.mp4"), LocalMediaFileResolution(movie));
}

// A name given from the working folder (a command line's, say) comes back
// from the root, as the playback takes it.
TEST_F(LocalMediaFileResolverTest, APathFromTheWorkingFolderResolvesFromTheRoot)
{
    const auto movie = file("movie.mp4");
    const auto working = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const auto resolution = resolver_.resolve("movie.mp4");
    // The working folder belongs to the whole process, so it is put back before the check and
    // before the destructor removes the folder it points to.
    std::filesystem::current_path(working);
    EXPECT_EQ(resolution, LocalMediaFileResolution(movie));
}

TEST_F(LocalMediaFileResolverTest, SaysWhyAPathIsNoReadableFile)
{
    using enum LocalMediaFileResolutionError;
    std::filesystem::create_symlink(folder_ / "gone.mp4", folder_ / "dangling.mp4");
    // The link names itself as its target, so following it never ends at a file. That is told
    // apart from a target that is missing.
    std::filesystem::create_symlink(folder_ / "loop.mp4", folder_ / "loop.mp4");
    // Only the two links give the alias kind. A missing path, a folder and a device are
    // unreadable, each with a sentence of its own.
    const struct {
        std::filesystem::path path;
        LocalMediaFileResolutionFailure expected;
    } cases[] = {
        { folder_ / "missing.mp4", { unreadable, "Nothing exists at this path." } },
        { folder_, { unreadable, "It is a folder." } },
        { "/dev/null", { unreadable, "It is a device, a pipe or a socket, not a file." } },
        { folder_ / "dangling.mp4", { alias, "Its target, “" + (folder_ / "gone.mp4").string() + "”, cannot be found." } },
        { folder_ / "loop.mp4", { alias, "The link leads back to itself." } },
    };
    for (const auto& each : cases)
        EXPECT_EQ(failure(each.path), each.expected) << each.path;
    // The reason shown to the user puts a general sentence in front of the particular one.
    EXPECT_EQ(failure(folder_).reason(), "The selected item is not a readable local file. It is a folder.");
}

TEST_F(LocalMediaFileResolverTest, SaysWhenAFileMayNotBeRead)
{
    const auto locked = file("locked.mp4");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A process that may override file permissions would read the locked file anyway, so the test
    // gives that up for this scope and is skipped where it cannot.
    WithoutFileReadOverride asUser;
    if (!asUser)
        GTEST_SKIP() << "this process reads every file";
    EXPECT_EQ(failure(locked), (LocalMediaFileResolutionFailure { LocalMediaFileResolutionError::unreadable, "You do not have permission to read it." }));
}

TEST_F(LocalMediaFileResolverTest, KnowsOneFileByTwoNames)
{
    const auto movie = file("movie.mp4");
    const auto other = file("other.mp4");
    // A hard link is a second name of the same file with no target to follow, so comparing
    // resolved paths would not find the match.
    std::filesystem::create_hard_link(movie, folder_ / "hard.mp4");
    EXPECT_TRUE(resolver_.refersToSameFile(movie, folder_ / "hard.mp4"));
    EXPECT_TRUE(resolver_.refersToSameFile(movie, folder_ / "." / "movie.mp4"));
    EXPECT_FALSE(resolver_.refersToSameFile(movie, other));
    // A path with nothing behind it is the same file as no other, and asking about it is answered,
    // not thrown.
    EXPECT_FALSE(resolver_.refersToSameFile(movie, folder_ / "missing.mp4"));
}

} // namespace
} // namespace orvan
