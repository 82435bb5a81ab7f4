#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvan::MPVCommandText {

// The shortest decimal text that reads back as the same double, always with a
// fraction or an exponent: 1 is "1.0", one half "0.5". Not for non-finite
// values.
std::string shortestDecimal(double value);

// The whole text as a finite decimal number (an optional sign, digits, an
// optional fraction and exponent), or nothing.
std::optional<double> number(const std::string& text);

// The arguments joined with single spaces.
std::string joined(const std::vector<std::string>& arguments);

} // namespace orvan::MPVCommandText
