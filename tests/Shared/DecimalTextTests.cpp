/*
 * Checks the conversion between floating-point values and decimal text in both directions, with
 * tables of values and expected strings. The shortest form has to keep a finite value recognisable
 * as a decimal and read back to the same value, while the compact form drops the point from whole
 * values. The reader takes a string only when the whole of it is one finite decimal number.
 */
#include "NonNumberValues.hpp"
#include "Shared/DecimalText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace orvan {
namespace {

using test::infinity;

TEST(DecimalText, ShortestFormNeverReadsAsAnInteger)
{
    struct Case {
        double value;
        const char* text;
        // Asking for a point also changes exponent forms: 1e-10 becomes 1.0e-10, while 1.5e+300
        // already has one and stays as it is.
        const char* withPointAlways;
    };
    const Case cases[] = {
        { 1, "1.0", "1.0" },
        { 0.5, "0.5", "0.5" },
        { -0.0, "-0.0", "-0.0" },
        { 203, "203.0", "203.0" },
        { 0.1 + 0.2, "0.30000000000000004", "0.30000000000000004" },
        { 1e-10, "1e-10", "1.0e-10" },
        { 1.5e300, "1.5e+300", "1.5e+300" },
        { infinity, "inf", "inf" },
        { -infinity, "-inf", "-inf" },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(DecimalText::shortest(entry.value), entry.text) << entry.text;
        EXPECT_EQ(DecimalText::shortest(entry.value, DecimalText::Point::always), entry.withPointAlways) << entry.text;
        // Infinities are left out of the round trip because number() refuses "inf".
        if (std::isfinite(entry.value)) {
            EXPECT_EQ(DecimalText::number(DecimalText::shortest(entry.value)), entry.value) << entry.text;
        }
    }
    EXPECT_EQ(DecimalText::shortest(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(DecimalText, CompactFormWritesWholeValuesWithoutAPoint)
{
    // Negative zero loses its sign here, though the shortest form keeps it.
    const std::pair<double, const char*> cases[] = {
        { 40, "40" },
        { -3, "-3" },
        { 100, "100" },
        { -0.0, "0" },
        { 0.25, "0.25" },
        { 99.8, "99.8" },
        { -12.5, "-12.5" },
        { 1280, "1280" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DecimalText::compact(value), text) << text;
}

TEST(DecimalText, FloatsTakeTheirOwnShortestForm)
{
    // Widened to double, 0.1f is about 0.100000001490116, so its digits must be chosen at float
    // precision to give "0.1".
    EXPECT_EQ(DecimalText::shortest(0.1f), "0.1");
    EXPECT_EQ(DecimalText::shortest(1000.0f), "1000.0");
    EXPECT_EQ(DecimalText::shortest(1e-10f, DecimalText::Point::always), "1.0e-10");
}

TEST(DecimalText, ReadsOnlyWholeFiniteDecimalNumbers)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // 1e999 is well formed but too large for a double, so it gives no value instead of infinity.
    const Case cases[] = {
        { "12.5", 12.5 },
        { "+12.5", 12.5 },
        { "-0.25", -0.25 },
        { "1e3", 1000 },
        { "7", 7 },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "12.5s", std::nullopt },
        { " 1", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "0x10", std::nullopt },
        { "1e999", std::nullopt },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DecimalText::number(entry.text), entry.value) << '"' << entry.text << '"';
}

} // namespace
} // namespace orvan
