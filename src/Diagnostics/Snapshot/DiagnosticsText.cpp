/*
 * Turns numbers, flags and strings into diagnostics text. The plain overloads do the formatting,
 * and those taking an optional pass through orAbsent(), which puts a fixed text in place of an
 * empty value.
 */
#include "Diagnostics/Snapshot/DiagnosticsText.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace orvan::DiagnosticsText {

namespace {

// std::to_chars follows printf's conversions in the C locale, whatever
// locale the process runs under.
std::string format(double value, std::chars_format style, int precision)
{
    // The largest double has 309 digits before the point in fixed form; sign, point and three
    // decimals make 314, so there is room to spare.
    std::array<char, 400> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, style, precision);
    // std::to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string(buffer.data(), result.ptr);
}

template <class T, class Form>
std::string orAbsent(const std::optional<T>& value, Form form)
{
    return value ? form(*value) : std::string(absent);
}

} // namespace

std::string seconds(double value) { return format(value, std::chars_format::fixed, 3); }

std::string tenths(double value) { return format(value, std::chars_format::fixed, 1); }

// Six significant digits without trailing zeros: 0.5 stays "0.5", 1234567 becomes "1.23457e+06".
std::string general(double value) { return format(value, std::chars_format::general, 6); }

std::string speed(double value)
{
    // A whole rate loses its decimals and never turns to an exponent: 2 gives "2×", 1.5 gives
    // "1.5×".
    const bool whole = std::isfinite(value) && std::trunc(value) == value;
    return (whole ? format(value, std::chars_format::fixed, 0) : general(value)) + "×";
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

std::string seconds(const std::optional<double>& value)
{
    // The lambda's argument is a plain double, so this picks the overload above and does not call
    // itself.
    return orAbsent(value, [](double v) { return seconds(v); });
}

std::string general(const std::optional<double>& value)
{
    return orAbsent(value, [](double v) { return general(v); });
}

std::string speed(const std::optional<double>& value)
{
    return orAbsent(value, [](double v) { return speed(v); });
}

std::string yesNo(const std::optional<bool>& value)
{
    return orAbsent(value, [](bool v) { return yesNo(v); });
}

std::string decimal(const std::optional<std::uint64_t>& value)
{
    return orAbsent(value, [](std::uint64_t v) { return std::to_string(v); });
}

std::string decimal(const std::optional<std::int64_t>& value)
{
    return orAbsent(value, [](std::int64_t v) { return std::to_string(v); });
}

std::string text(const std::optional<std::string>& value)
{
    return orAbsent(value, [](const std::string& v) { return v; });
}

} // namespace orvan::DiagnosticsText
