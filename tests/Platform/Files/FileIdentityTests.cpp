/*
 * Checks on real temporary files that an identity belongs to the file and not to its path, and
 * that whole-file reads and replacements keep to regular files. The identity tests take
 * FileIdentity::of before and after a change on disk and compare the optionals or their text. Each
 * test gets a fresh folder from the fixture, so names can be reused between tests.
 */
#include "FileClock.hpp"
#include "Platform/Files/FileIdentity.hpp"
#include "Platform/Files/RegularFile.hpp"
#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace orvan {
namespace {

using std::filesystem::path;

class FileIdentityTest : public ::testing::Test {
protected:
    path file(const std::string& name, const std::string& content = "media") { return folder_.file(name, content); }

    test::TemporaryFolder folder_;
};

TEST_F(FileIdentityTest, SurvivesRenamesAndMovesAndIsSharedByHardLinks)
{
    const path original = file("a/movie.mp4");
    const auto identity = FileIdentity::of(original);
    // Needed before the comparisons below, since two empty optionals would compare equal.
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->text().empty());

    const path renamed = folder_ / "a" / "renamed.mp4";
    std::filesystem::rename(original, renamed);
    EXPECT_EQ(FileIdentity::of(renamed), identity);
    std::filesystem::create_directories(folder_ / "b" / "c");
    const path moved = folder_ / "b" / "c" / "moved.mp4";
    std::filesystem::rename(renamed, moved);
    EXPECT_EQ(FileIdentity::of(moved), identity);
    // The temporary stream is closed at the end of this statement, so the data is in the file
    // before the identity is taken again. Append mode keeps the same file rather than making a new
    // one.
    std::ofstream(moved, std::ios::app) << "more data";
    EXPECT_EQ(FileIdentity::of(moved), identity) << "a file being written keeps its identity";

    std::filesystem::create_hard_link(moved, folder_ / "link.mp4");
    EXPECT_EQ(FileIdentity::of(folder_ / "link.mp4"), identity);
    std::filesystem::create_symlink(moved, folder_ / "symlink.mp4");
    EXPECT_EQ(FileIdentity::of(folder_ / "symlink.mp4"), identity) << "a symbolic link leads to its file";
}

TEST_F(FileIdentityTest, ACopyIsAnotherFile)
{
    const path original = file("movie.mp4");
    std::filesystem::copy_file(original, folder_ / "copy.mp4");
    EXPECT_NE(FileIdentity::of(folder_ / "copy.mp4"), FileIdentity::of(original));
    // The text must differ too, not just the comparison of the objects.
    EXPECT_NE(FileIdentity::of(folder_ / "copy.mp4")->text(), FileIdentity::of(original)->text());
}

TEST_F(FileIdentityTest, AFileMadeWhereADeletedOneWasIsAnotherFile)
{
    const path original = file("movie.mp4");
    const auto identity = FileIdentity::of(original);
    ASSERT_TRUE(identity);
    if (!identity->birthTime)
        GTEST_SKIP() << "the file system records no birth time";
    std::filesystem::remove(original);
    // A file system may give the new file the inode number of the deleted one, which leaves the
    // birth time to tell them apart. File timestamps are coarse, so without this wait both files
    // could carry the same one.
    ASSERT_TRUE(test::waitForFileClockPast(folder_.path(), identity->birthTime->seconds, identity->birthTime->nanoseconds));
    file("movie.mp4", "another");
    EXPECT_NE(FileIdentity::of(original)->text(), identity->text());
}

TEST_F(FileIdentityTest, AMissingFileHasNoIdentity)
{
    // Failure is an empty optional, not an exception, for an empty path as well.
    EXPECT_EQ(FileIdentity::of(folder_ / "gone.mp4"), std::nullopt);
    EXPECT_EQ(FileIdentity::of(""), std::nullopt);
}

TEST_F(FileIdentityTest, RegularFilesReadWholeAndNothingElseReadsOrBlocks)
{
    const path document = folder_ / "deep" / "state.json";
    // The folder "deep" does not exist yet: replace has to make it.
    ASSERT_TRUE(RegularFile::replace(document, "{\"position\":1}"));
    EXPECT_EQ(RegularFile::read(document), "{\"position\":1}");
    ASSERT_TRUE(RegularFile::replace(document, ""));
    // An empty file reads as an empty string, which is distinct from the nullopt of a failed read.
    EXPECT_EQ(RegularFile::read(document), "");

    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
    // here.
    EXPECT_EQ(RegularFile::read(folder_ / "fifo"), std::nullopt);
    EXPECT_EQ(RegularFile::read(folder_.path()), std::nullopt);
    EXPECT_EQ(RegularFile::read(folder_ / "gone"), std::nullopt);
    EXPECT_FALSE(RegularFile::replace(folder_ / "deep", "x")) << "a folder is not replaced";
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "deep"));
}

} // namespace
} // namespace orvan
