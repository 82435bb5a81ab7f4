#include "ToolArguments.hpp"

#include <charconv>
#include <system_error>

namespace orvan::tools {

std::optional<int> wholeNumber(std::string_view text, int minimum, int maximum)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace orvan::tools
