/*
 * Argument helpers shared by the tools; they report bad input through their result and print
 * nothing.
 */
#include "ToolArguments.hpp"

#include <charconv>
#include <system_error>

namespace orvan::tools {

std::optional<int> wholeNumber(std::string_view text, int minimum, int maximum)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text: "12x" yields 12 but stops early. Overflow
    // shows in `ec`.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::vector<std::string> programArguments(int argc, char** argv)
{
    if (argc < 1)
        return {};
    return { argv + 1, argv + argc };
}

bool asksForHelp(const std::vector<std::string>& arguments)
{
    return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h");
}

} // namespace orvan::tools
