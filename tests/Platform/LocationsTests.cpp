/*
 * Checks the state, log and resource paths that Locations derives from the environment and the
 * executable's place. ScopedEnvironment holds each variable for one scope, and the inner guards
 * end before HOME's does.
 */
#include "Platform/Locations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvan {
namespace {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : name_(name)
    {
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
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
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
    // Each value must lead back to HOME; the relative one would otherwise depend on the working
    // directory.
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

} // namespace
} // namespace orvan
