#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::tools {

// The whole text as a decimal integer from minimum to maximum, or nothing.
std::optional<int> wholeNumber(std::string_view text, int minimum, int maximum);

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char** argv);
// The only argument is --help or -h.
bool asksForHelp(const std::vector<std::string>& arguments);

} // namespace orvan::tools
