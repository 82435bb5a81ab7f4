/*
 * Captures log lines through a replaceable sink and compares them whole. The sink and the debug
 * level are shared by the process, so each test installs its own sink and removes it before the
 * vector it captured goes out of scope.
 */
#include "Platform/Log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

TEST(Log, PrefixesEveryLineWithTheProductName)
{
    std::vector<std::string> lines;
    // The sink gets a view, so the text is copied before the call returns.
    Log::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    Log::write("AppPolicy.json is missing; using the built-in policy.");
    Log::setSinkForTesting({});
    EXPECT_EQ(lines, (std::vector<std::string> { "Orvan: AppPolicy.json is missing; using the built-in policy." }));
}

TEST(Log, WritesDebugLinesOnlyWhileTheDebugLevelIsOn)
{
    std::vector<std::string> lines;
    Log::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    Log::setDebugEnabled(false);
    Log::debug("hidden");
    Log::setDebugEnabled(true);
    Log::debug("shown");
    // Leaves the level off for tests that follow.
    Log::setDebugEnabled(false);
    Log::setSinkForTesting({});
    EXPECT_EQ(lines, (std::vector<std::string> { "Orvan: shown" }));
}

TEST(Log, WritesAPrescribedLineAsGiven)
{
    std::vector<std::string> lines;
    Log::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    Log::writeLine("Orvan HDR peak=1000.0");
    Log::setSinkForTesting({});
    EXPECT_EQ(lines, (std::vector<std::string> { "Orvan HDR peak=1000.0" }));
}

} // namespace
} // namespace orvan
