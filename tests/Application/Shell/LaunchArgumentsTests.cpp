/*
 * Reads a table of command lines through LaunchArguments::read and compares each result with the
 * value it must give. One builder makes the result that carries a file or none, the other the
 * result that carries a request with an optional error text. Whole objects are compared, so a
 * field that a builder leaves at its default has to be at that default in the result as well.
 */
#include "Application/Shell/LaunchArguments.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Request = LaunchArguments::Request;

LaunchArguments opens(std::optional<std::filesystem::path> file)
{
    LaunchArguments arguments;
    arguments.file = std::move(file);
    return arguments;
}

LaunchArguments asks(Request request, std::string error = {})
{
    LaunchArguments arguments;
    arguments.request = request;
    arguments.error = std::move(error);
    return arguments;
}

TEST(LaunchArguments, OptionsComeBeforeTheFileAndAnythingUnknownIsAUsageError)
{
    const struct {
        std::vector<std::string> arguments;
        LaunchArguments expected;
    } cases[] = {
        { {}, opens(std::nullopt) },
        { { "clip.mp4" }, opens("clip.mp4") },
        // Of several files the first plays.
        { { "a.mp4", "b.mp4" }, opens("a.mp4") },
        { { "--help" }, asks(Request::help) },
        { { "clip.mp4", "-h" }, asks(Request::help) },
        { { "--version" }, asks(Request::version) },
        { { "--bogus" }, asks(Request::usageError, "unknown option “--bogus”") },
        { { "clip.mp4", "-x", "--other" }, asks(Request::usageError, "unknown option “-x”") },
        // Help wins over what else is wrong.
        { { "--bogus", "--help" }, asks(Request::help) },
        // After "--" everything is a file; a lone dash is a name too.
        { { "--", "--help" }, opens("--help") },
        { { "--", "-x.mp4", "--" }, opens("-x.mp4") },
        { { "-" }, opens("-") },
    };
    for (const auto& each : cases) {
        const auto read = LaunchArguments::read(each.arguments);
        // The printed arguments name the row that failed, and EXPECT rather than ASSERT lets the
        // rows after it run.
        EXPECT_EQ(read, each.expected) << testing::PrintToString(each.arguments);
    }
}

} // namespace
} // namespace orvan
