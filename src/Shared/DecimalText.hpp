#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers written as text for machines: engine commands, trace records and
// shader source. Always in the C locale, whatever the process's locale says.
namespace orvan::DecimalText {

// Where the text must show a decimal point.
enum class Point {
    // Only where it would otherwise read as an integer: 12 is "12.0", but
    // 1e-10 stays "1e-10".
    unlessExponent,
    // Also before an exponent: 1e-10 is "1.0e-10", as legacy GLSL compilers
    // want a float literal.
    always,
};

// The shortest decimal text that reads back as the same value, never read as
// an integer: 1 is "1.0", one half "0.5". Non-finite values are "inf",
// "-inf" and "nan".
std::string shortest(double value, Point point = Point::unlessExponent);
std::string shortest(float value, Point point = Point::unlessExponent);

// Numbers for people and for plain-number formats: whole values without a
// point (40 is "40", -3 is "-3", a negative zero is "0"), any other value in
// the shortest text that reads back the same ("0.25", "99.8").
std::string compact(double value);

// The whole text as a finite decimal number (an optional sign, digits, an
// optional fraction and exponent), or nothing: "inf", "nan" and hexadecimal
// forms are not numbers here.
std::optional<double> number(std::string_view text);

} // namespace orvan::DecimalText
