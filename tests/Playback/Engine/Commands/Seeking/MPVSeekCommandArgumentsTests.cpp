// Stock seeks and the engine framework's own seek commands.
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

using Strings = std::vector<std::string>;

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
        EXPECT_EQ(MPVSeekCommandArguments::acceptsRetirement(sent), sent.front().rfind("orvan-", 0) == 0);
    }
}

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

// The engine shows the first picture no earlier than 5 ms before an exact
// seek's target: aimed so, a seek shows the picture whose interval holds
// its target, from the picture's start to 1 ms before the next.
TEST(SeekCommandArguments, AnExactSeekAimsAtThePictureWhoseIntervalHoldsItsTarget)
{
    struct Case {
        double target;
        double interval;
        double pictureShown; // the first picture time at or after the aim, less the lead
    };
    const double film = 1001.0 / 24000;
    const Case cases[] = {
        { 3.32, 0.04, 3.32 }, // a picture's start
        { 3.33, 0.04, 3.32 }, // mid-picture
        { 3.359, 0.04, 3.32 }, // 1 ms before the next
        { 82 * film, film, 82 * film },
        { 3.4, film, 81 * film },
        { 83 * film - 0.001, film, 82 * film },
        { 1.24, 1.0 / 15, 18.0 / 15 },
        { 0.01, 0.04, 0 },
    };
    for (const auto& c : cases) {
        const double aim = MPVSeekCommandArguments::pictureHoldingTarget(c.target, c.interval);
        const double earliest = aim - MPVSeekCommandArguments::exactSeekLead;
        // The picture shown is the first one at or after the earliest time.
        const double shown = std::ceil(earliest / c.interval - 1e-9) * c.interval;
        EXPECT_NEAR(shown, c.pictureShown, 1e-9) << c.target;
        EXPECT_LE(shown, c.target + 1e-9) << c.target;
        EXPECT_GT(shown + c.interval, c.target) << c.target;
    }
    // Without a frame rate, and for a target that is no time, the target.
    EXPECT_EQ(MPVSeekCommandArguments::pictureHoldingTarget(3.33, 0), 3.33);
    EXPECT_TRUE(std::isnan(MPVSeekCommandArguments::pictureHoldingTarget(std::nan(""), 0.04)));
}

} // namespace
} // namespace orvan
