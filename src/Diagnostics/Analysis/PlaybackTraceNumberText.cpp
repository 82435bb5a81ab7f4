#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"

#include <array>
#include <charconv>

namespace orvan::PlaybackTraceNumberText {

std::string decimal(double value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    const bool marked = text.find_first_of(".e") != std::string::npos || text.find("inf") != std::string::npos
        || text.find("nan") != std::string::npos;
    if (!marked)
        text += ".0";
    return text;
}

std::string decimal(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace orvan::PlaybackTraceNumberText
