/*
 * Turns numbers into locale-independent text and back with std::to_chars and std::from_chars. Both
 * shortest overloads share one template, which repairs digits that would read as an integer;
 * compact uses it for fractions and non-finite values but formats whole ones itself.
 */
#include "Shared/DecimalText.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace orvan::DecimalText {

namespace {

template <class Value>
std::string shortestText(Value value, Point point)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // Tested before the point is looked for, or "inf" would become "inf.0".
    if (!std::isfinite(value))
        return text;
    const auto exponent = text.find('e');
    if (text.find('.') != std::string::npos)
        return text;
    // 1 arrives as "1" and becomes "1.0". 1e-10 has no point but an exponent at index 1, so
    // Point::always gives "1.0e-10".
    if (exponent == std::string::npos)
        text += ".0";
    else if (point == Point::always)
        text.insert(exponent, ".0");
    return text;
}

} // namespace

std::string shortest(double value, Point point)
{
    return shortestText(value, point);
}

std::string shortest(float value, Point point)
{
    return shortestText(value, point);
}

std::string compact(double value)
{
    // Also true for -0.0, which to_chars would write as "-0".
    if (value == 0)
        return "0";
    if (!std::isfinite(value) || std::trunc(value) != value)
        return shortest(value);
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> number(std::string_view text)
{
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // from_chars would also read "inf", "nan" and hexadecimal forms.
    if (text.empty() || text.find_first_not_of("-0123456789.eE+") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses leftovers: "12e" parses as 12 and stops at the "e".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace orvan::DecimalText
