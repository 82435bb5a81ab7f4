/*
 * Turns numbers and argument lists into text for the engine and reads numbers back, without
 * depending on the program's locale.
 */
#include "Playback/Engine/MPVCommandText.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace orvan::MPVCommandText {

std::string shortestDecimal(double value)
{
    std::array<char, 64> buffer {};
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // double, at most 24 characters.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find_first_not_of("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}

std::optional<double> number(const std::string& text)
{
    std::string_view digits = text;
    // from_chars takes no leading plus.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // from_chars would also read "inf", "nan" and hexadecimal forms.
    if (digits.empty() || digits.find_first_not_of("-0123456789.eE+") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "1-2" passes the character check, but parsing stops after the 1, so end falls short and the
    // text is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty())
            text += ' ';
        text += argument;
    }
    return text;
}

} // namespace orvan::MPVCommandText
