// Stock seeks and the engine framework's own seek commands.
#include "Playback/Engine/MPVSeekCommandArguments.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Strings = std::vector<std::string>;

// Each row's support flags decide the form. Under revocable, an exact seek becomes "orvan-seek"
// with one mode word, and asking for a preview swaps "exact" for "preview" but leaves "keyframes"
// as it is. Under pressOnly just the previewed exact seek changes, and it carries no mode word. A
// third argument, such as "extra", keeps a seek in its stock form even when the engine has the new
// commands.
TEST(SeekCommandArguments, StockCommandsBecomeTheFrameworksWhereTheEngineHasThem)
{
    struct Case {
        const char* name;
        Strings arguments;
        bool preview;
        MPVSeekCommandSupport support;
        Strings sent;
    };
    const MPVSeekCommandSupport revocable { .revocableSeeks = true, .pressSeek = true };
    const MPVSeekCommandSupport pressOnly { .revocableSeeks = false, .pressSeek = true };
    const MPVSeekCommandSupport stock {};
    const Case cases[] = {
        { "seek", { "12.5", "absolute+exact" }, false, revocable, { "orvan-seek", "12.5", "exact" } },
        { "seek", { "12.5", "absolute+exact" }, true, revocable, { "orvan-seek", "12.5", "preview" } },
        { "seek", { "12.5", "absolute+keyframes" }, true, revocable, { "orvan-seek", "12.5", "keyframes" } },
        { "seek", { "12.5", "absolute+exact", "extra" }, false, revocable, { "seek", "12.5", "absolute+exact", "extra" } },
        { "frame-back-step", {}, false, revocable, { "orvan-seek", "0", "backstep" } },
        { "seek", { "12.5", "absolute+exact" }, false, pressOnly, { "seek", "12.5", "absolute+exact" } },
        { "seek", { "12.5", "absolute+exact" }, true, pressOnly, { "orvan-press-seek", "12.5" } },
        { "seek", { "12.5", "absolute+exact" }, true, stock, { "seek", "12.5", "absolute+exact" } },
        { "frame-back-step", {}, false, stock, { "frame-back-step" } },
        { "set", { "play-dir", "forward" }, true, revocable, { "set", "play-dir", "forward" } },
    };
    for (const auto& entry : cases) {
        const auto sent = MPVSeekCommandArguments::native(entry.name, entry.arguments, entry.preview, entry.support);
        EXPECT_EQ(sent, entry.sent) << entry.name << " preview=" << entry.preview;
        // rfind with a start of 0 can match only at the front, so this is a prefix test: true for
        // "orvan-press-seek", false for "seek". front() needs a command that is not empty.
        EXPECT_EQ(MPVSeekCommandArguments::acceptsRetirement(sent), sent.front().rfind("orvan-", 0) == 0);
    }
}

// The -0.0 row needs care: negative zero is not less than zero, so a clamp written as target < 0
// would let it through and could print "-0.0". Whole numbers keep one decimal, so 3 is sent as
// "3.0".
TEST(SeekCommandArguments, AbsoluteTargetsBeforeTheStartAreTheStart)
{
    struct Case {
        double target;
        bool accurate;
        Strings arguments;
    };
    const Case cases[] = {
        { 12.5, true, { "12.5", "absolute+exact" } },
        { 3, false, { "3.0", "absolute+keyframes" } },
        { 0, true, { "0.0", "absolute+exact" } },
        { -0.0, true, { "0.0", "absolute+exact" } },
        { -0.5, true, { "0.0", "absolute+exact" } },
        { -1e300, false, { "0.0", "absolute+keyframes" } },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(MPVSeekCommandArguments::absolute(entry.target, entry.accurate), entry.arguments) << entry.target;
}

} // namespace
} // namespace orvan
