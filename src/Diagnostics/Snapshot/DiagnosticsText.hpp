#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the diagnostics overlay writes single values. Every form is
// independent of the process locale: the overlay reads the same everywhere.
namespace orvan::DiagnosticsText {

// What an absent value shows as.
inline constexpr std::string_view absent = "—";

// Seconds with three decimals, "12.345".
std::string seconds(double value);
// One decimal, "1.5", for ages in seconds.
std::string tenths(double value);
// Shortest of fixed and scientific with six significant digits, as "%g".
std::string general(double value);
// A rate or speed: "2×" for whole numbers, "1.25×" otherwise.
std::string speed(double value);
std::string yesNo(bool value);

std::string seconds(const std::optional<double>& value);
std::string general(const std::optional<double>& value);
std::string speed(const std::optional<double>& value);
std::string yesNo(const std::optional<bool>& value);
std::string decimal(const std::optional<std::uint64_t>& value);
std::string decimal(const std::optional<std::int64_t>& value);
std::string text(const std::optional<std::string>& value);

} // namespace orvan::DiagnosticsText
