/*
 * Writes a double as the shortest text that reads back as the same value, always with a decimal
 * point if finite: 2 becomes 2.0 and 1e+20 becomes 1.0e+20.
 */
#include "Rendering/ShaderNumberText.hpp"

#include <array>
#include <charconv>

namespace orvan {

std::string shaderNumberText(double value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // The n in the set leaves inf and nan unchanged.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    else if (const auto exponent = text.find_first_of("eE");
             exponent != std::string::npos && text.find('.') == std::string::npos)
        text.insert(exponent, ".0");
    return text;
}

} // namespace orvan
