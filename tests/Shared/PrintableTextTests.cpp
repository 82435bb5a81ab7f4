#include "Shared/PrintableText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace orvan {
namespace {

TEST(PrintableText, ControlCharactersAndBrokenUTF8AreEscapedAndTheRestPasses)
{
    const std::pair<std::string, std::string> cases[] = {
        { "forward", "forward" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC" },
        // A title change and a screen clear, as a crafted trace carried them.
        { "\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J" },
        { std::string("a\0b\tc\nd\x7F", 8), "a\\x00b\\x09c\\x0Ad\\x7F" },
        // C1 controls, as UTF-8 and as bare bytes.
        { "\xC2\x9B"
          "1m \xC2\x85 \xC2\xA0",
            "\\u009B1m \\u0085 \xC2\xA0" },
        { "caf\xE9 \x9B", "caf\\xE9 \\x9B" },
        // Overlong forms, surrogates and cut sequences are not UTF-8.
        { "\xC0\x9B \xE0\x80\x9B \xED\xA0\x80 \xE2\x82", "\\xC0\\x9B \\xE0\\x80\\x9B \\xED\\xA0\\x80 \\xE2\\x82" },
    };
    for (const auto& [text, printed] : cases)
        EXPECT_EQ(printableText(text), printed) << printed;
}

} // namespace
} // namespace orvan
