#pragma once

#include <cmath>

// Rules of the form "a non-number counts as 0". std::min, std::max and
// std::clamp answer by argument order when one side is NaN, so these spell the
// comparisons out: a NaN operand is replaced before any comparison is made.
namespace orvan::NonNumbers {

// The value, or 0 when it is NaN. Infinities stay.
constexpr double nanAsZero(double value) { return std::isnan(value) ? 0.0 : value; }

// The value when finite, else the fallback.
constexpr double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The larger and smaller of two values, a NaN on either side counting as 0.
constexpr double maximum(double a, double b)
{
    const double x = nanAsZero(a);
    const double y = nanAsZero(b);
    return x < y ? y : x;
}
constexpr double minimum(double a, double b)
{
    const double x = nanAsZero(a);
    const double y = nanAsZero(b);
    return y < x ? y : x;
}

// The value held to [low, high], a NaN value counting as 0 and a NaN bound as
// no bound. When low lies above high, high wins, as a maximum size wins over a
// minimum.
constexpr double clamped(double value, double low, double high)
{
    double result = nanAsZero(value);
    if (!std::isnan(low) && result < low)
        result = low;
    if (!std::isnan(high) && result > high)
        result = high;
    return result;
}

} // namespace orvan::NonNumbers
