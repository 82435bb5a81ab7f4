/*
 * Changes environment variables and then checks which paths Locations derives from them. Each
 * change goes through ScopedEnvironment, which puts the previous state back at scope end, so that
 * no test leaks its HOME or TMPDIR into the next. The runtime folder tests share a fixture that
 * turns TMPDIR to a fresh folder and clears XDG_RUNTIME_DIR, then let provideRuntimeDirectory work
 * on the real file system.
 */
#include "Platform/Files/Locations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvan {
namespace {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : name_(name)
    {
        // Copied before setenv runs, since getenv's pointer may not survive it. Nullopt records a
        // variable that was unset, as distinct from one set to nothing.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Locations, StateFolderFollowsXdgStateHomeOnlyWhenAbsolute)
{
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment state("XDG_STATE_HOME", "/tmp/state");
        EXPECT_EQ(Locations::stateDirectory(), "/tmp/state/Orvan");
        EXPECT_EQ(Locations::logsDirectory(), "/tmp/state/Orvan/Logs");
    }
    // Unset, empty and relative in turn. The cast gives the list one element type, which a bare
    // nullptr would prevent.
    for (const char* ignored : { static_cast<const char*>(nullptr), "", "relative/state" }) {
        ScopedEnvironment state("XDG_STATE_HOME", ignored);
        EXPECT_EQ(Locations::stateDirectory(), "/home/someone/.local/state/Orvan");
    }
}

TEST(Locations, ResourcesSitBesideTheExecutableAsWhenInstalled)
{
    const auto executable = Locations::executableDirectory();
    EXPECT_EQ(executable.filename(), "bin");
    EXPECT_EQ(Locations::resourceDirectory(), executable.parent_path() / "share" / "orvan");
}

mode_t permissions(const std::filesystem::path& path)
{
    struct stat status { };
    // lstat does not follow links, so a link is judged by its own mode.
    lstat(path.c_str(), &status);
    return status.st_mode & 0777;
}

std::filesystem::path makeTemporaryDirectory()
{
    // mkdtemp replaces the six X's in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvan-locations-XXXXXX").string();
    return mkdtemp(pattern.data());
}

class RuntimeDirectory : public ::testing::Test {
protected:
    ~RuntimeDirectory() override { std::filesystem::remove_all(temporary_); }

    // Must be initialised first: the next two members derive from it, and temp_directory_path
    // itself reads TMPDIR, which tmpdir_ then changes.
    std::filesystem::path temporary_ = makeTemporaryDirectory();
    std::filesystem::path expected_ = temporary_ / ("runtime-" + std::to_string(geteuid()));
    ScopedEnvironment tmpdir_ { "TMPDIR", temporary_.c_str() };
    ScopedEnvironment runtime_ { "XDG_RUNTIME_DIR", nullptr };
};

TEST_F(RuntimeDirectory, IsMadePrivateWhenTheSessionGivesNone)
{
    EXPECT_EQ(Locations::provideRuntimeDirectory(), expected_);
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), expected_.string());
    EXPECT_EQ(permissions(expected_), 0700);

    // The next start takes the same folder, closed again if it was opened.
    chmod(expected_.c_str(), 0755);
    // The first call set it; left in place, it would pass for the session's own folder.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Locations::provideRuntimeDirectory(), expected_);
    EXPECT_EQ(permissions(expected_), 0700);
}

TEST_F(RuntimeDirectory, IsNeverALinkSomeoneElsePlanted)
{
    std::filesystem::create_directory(temporary_ / "elsewhere");
    std::filesystem::create_directory_symlink(temporary_ / "elsewhere", expected_);
    const auto provided = Locations::provideRuntimeDirectory();
    ASSERT_TRUE(provided);
    EXPECT_EQ(provided->parent_path(), temporary_);
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(provided->filename().string().rfind("orvan-runtime-", 0), 0u);
    EXPECT_EQ(permissions(*provided), 0700);
}

TEST_F(RuntimeDirectory, LeavesTheSessionsOwnFolderAlone)
{
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(Locations::provideRuntimeDirectory(), std::nullopt);
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), std::string("/run/user/1000"));
}

} // namespace
} // namespace orvan
