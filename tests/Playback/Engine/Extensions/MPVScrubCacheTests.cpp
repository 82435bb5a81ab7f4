// The decision about the engine framework's extensions, as a function of the
// announced level, the application's mode and the two switches.
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Policy/AppPolicy.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace orvan {
namespace {

// Each argument left out reaches the decision as an absent input. The budget comes last here
// although it is second in the struct, and decodedFrameCacheByteLimit keeps its default, so these
// decisions concern the framework's cache.
MPVScrubCacheCapabilities decide(std::optional<std::string> level, std::optional<std::string> mode = std::nullopt,
    std::optional<std::string> cache = std::nullopt, std::optional<std::string> prefetch = std::nullopt,
    std::optional<std::string> budget = std::nullopt)
{
    return MPVScrubCacheCapabilities::decide({
        .frameworkABI = std::move(level),
        .frameworkBudget = std::move(budget),
        .bundleMode = std::move(mode),
        .cacheVariable = std::move(cache),
        .prefetchVariable = std::move(prefetch),
    });
}

TEST(ScrubCacheCapabilities, OnlyLevelsOneToTwelveMakeTheFrameworkAvailable)
{
    struct Case {
        std::optional<std::string> text;
        std::int64_t level;
        bool available;
    };
    // The whole text must be a number: "+7" reads as 7, while "12a" and " 12" read as 0. A number
    // outside 1 to 12 is still reported, so 13 stays 13 but is unavailable. The largest 64-bit
    // value is kept, and one more overflows and reads as 0 instead of being clamped.
    const Case cases[] = {
        { "12", 12, true },
        { "1", 1, true },
        { "+7", 7, true },
        { "13", 13, false },
        { "0", 0, false },
        { "-3", -3, false },
        { "12a", 0, false },
        { " 12", 0, false },
        { "", 0, false },
        { "+-1", 0, false },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max(), false },
        { "9223372036854775808", 0, false },
        { std::nullopt, 0, false },
    };
    for (const auto& entry : cases) {
        // The mode and the extended budget ask for everything, so an unavailable level has to
        // override both.
        const auto decision = decide(entry.text, "prefetch", std::nullopt, std::nullopt, "extended");
        const std::string label = entry.text.value_or("(none)");
        EXPECT_EQ(decision.frameworkABI, entry.level) << label;
        EXPECT_EQ(decision.isAvailable, entry.available) << label;
        if (!entry.available) {
            // Comparing the whole struct also catches flags this test does not name. Only the
            // level and the mode are carried over from the inputs.
            EXPECT_EQ(decision, (MPVScrubCacheCapabilities { .frameworkABI = entry.level, .bundleMode = "prefetch" }))
                << label << ": every capability off, no budget";
        }
    }
}

TEST(ScrubCacheCapabilities, EachCapabilityNeedsItsLevel)
{
    // The mode asks for prefetch at every level, so what is off here is off because of the level:
    // 1 gives the cache alone and 2 adds prefetch.
    const auto at = [](int level) { return decide(std::to_string(level), "prefetch"); };
    EXPECT_TRUE(at(1).isEnabled);
    EXPECT_FALSE(at(1).isPrefetchEnabled);
    EXPECT_FALSE(at(1).supportsOrderedPreview);
    EXPECT_TRUE(at(2).isPrefetchEnabled);
    EXPECT_FALSE(at(2).supportsOrderedPreview);

    struct Gate {
        const char* name;
        // A pointer to member lets one loop read a different flag for each row.
        bool MPVScrubCacheCapabilities::*flag;
        int firstLevel;
    };
    const Gate gates[] = {
        { "ordered preview", &MPVScrubCacheCapabilities::supportsOrderedPreview, 3 },
        { "decode retargeting", &MPVScrubCacheCapabilities::supportsDecodeRetargeting, 4 },
        { "decode planning", &MPVScrubCacheCapabilities::supportsDecodePlanning, 5 },
        { "press seek retirement", &MPVScrubCacheCapabilities::supportsPressSeekRetirement, 6 },
        { "jump preview", &MPVScrubCacheCapabilities::supportsJumpPreview, 7 },
        { "GOP retirement", &MPVScrubCacheCapabilities::supportsGOPRetirement, 8 },
        { "revocable seeks", &MPVScrubCacheCapabilities::supportsRevocableSeeks, 9 },
        { "scrub release", &MPVScrubCacheCapabilities::supportsScrubRelease, 10 },
        { "preview refresh", &MPVScrubCacheCapabilities::supportsScrubPreviewRefresh, 11 },
        { "neighbour preview", &MPVScrubCacheCapabilities::supportsNeighbourPreview, 12 },
    };
    for (const auto& gate : gates) {
        // Testing the level just below as well as the first one fixes the exact step: ordered
        // preview is off at 2 and on at 3.
        EXPECT_FALSE(at(gate.firstLevel - 1).*gate.flag) << gate.name;
        EXPECT_TRUE(at(gate.firstLevel).*gate.flag) << gate.name;
    }
}

TEST(ScrubCacheCapabilities, ModeAndSwitchesChooseCacheAndPrefetch)
{
    // Revocable seeks are the framework's own: they need no cache.
    const auto withoutMode = decide("9");
    EXPECT_FALSE(withoutMode.isEnabled);
    EXPECT_TRUE(withoutMode.supportsRevocableSeeks);
    // Level 9 is past the 8 that GOP retirement needs, so here it is the missing cache that keeps
    // it off.
    EXPECT_FALSE(withoutMode.supportsGOPRetirement);
    EXPECT_EQ(withoutMode.byteLimit, 0);

    // The prefetch switch lifts the "cache" mode to prefetching, at the lowest level that allows
    // it. The ordinary budget is 512 MiB, 512 * 1024 * 1024 = 536870912.
    const auto switchedOn = decide("2", "cache", std::nullopt, "1");
    EXPECT_TRUE(switchedOn.isPrefetchEnabled);
    EXPECT_EQ(switchedOn.byteLimit, 536870912);

    // A cache switch of "0" wins over the mode. The framework still counts as available and keeps
    // revocable seeks, while the byte limit and the cache's own flags stay at their defaults.
    const auto switchedOff = decide("12", "prefetch", "0");
    EXPECT_EQ(switchedOff, (MPVScrubCacheCapabilities { .frameworkABI = 12, .isAvailable = true, .bundleMode = "prefetch", .supportsRevocableSeeks = true }));

    EXPECT_FALSE(decide("12", "prefetch", std::nullopt, "yes").isPrefetchEnabled) << "only \"1\" switches on";
    // The cache switch works in the other direction too: "1" enables the cache where no mode is
    // given.
    EXPECT_TRUE(decide("12", std::nullopt, "1").isEnabled);
    EXPECT_FALSE(decide("12", "Cache").isEnabled) << "exact, case-sensitive";

    // The extended budget is 2 GiB, one byte more than a signed 32-bit integer can hold. It takes
    // effect at level 2 but not at level 1.
    EXPECT_EQ(decide("2", "cache", std::nullopt, std::nullopt, "extended").byteLimit, 2147483648);
    EXPECT_FALSE(decide("1", "cache", std::nullopt, std::nullopt, "extended").usesExtendedBudget);
}

TEST(ScrubCacheCapabilities, FrameIntervalOnlyForVisibleVideoWithoutSubtitles)
{
    const auto enabled = decide("12", "cache");
    const PlaybackState video { .url = std::filesystem::path("/clip.mp4"), .mediaKind = MediaKind::video, .framesPerSecond = 25.0 };
    // The comparison is exact: the single division 1 / 25 rounds to the same double as the literal
    // 0.04.
    EXPECT_EQ(enabled.frameInterval(video, false), std::optional<double>(0.04));
    EXPECT_EQ(decide("12").frameInterval(video, false), std::nullopt) << "cache not enabled";
    EXPECT_EQ(enabled.frameInterval(video, true), std::nullopt) << "recovery required";

    auto subtitled = video;
    // Each copy breaks one condition of the state accepted above, so a missing interval can be
    // traced to that condition alone.
    subtitled.areSubtitlesVisible = true;
    auto audio = video;
    audio.mediaKind = MediaKind::audio;
    auto noFile = video;
    noFile.url.reset();
    for (const auto& state : { subtitled, audio, noFile })
        EXPECT_EQ(enabled.frameInterval(state, false), std::nullopt);
    // A plain division would turn these rates into an infinite, a negative, a zero and a NaN
    // interval; each must give no interval instead.
    for (const double rate : { 0.0, -25.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        auto odd = video;
        odd.framesPerSecond = rate;
        EXPECT_EQ(enabled.frameInterval(odd, false), std::nullopt) << rate;
    }
}

TEST(ScrubCacheCapabilities, InformationFileGivesStringsOnly)
{
    QTemporaryDir folder;
    const auto file = std::filesystem::path(folder.path().toStdString()) / "Info.json";
    // The stream is a temporary, so the text is flushed and the file closed before the next
    // statement reads it. Opening it again truncates, so the second write replaces the first.
    const auto write = [&](const char* text) { std::ofstream(file) << text; };
    write(R"({"OrvanScrubCacheMode": "prefetch", "OrvanScrubCacheABI": 9})");
    EXPECT_EQ(MPVScrubCacheInputs::infoString(file, "OrvanScrubCacheMode"), std::optional<std::string>("prefetch"));
    EXPECT_EQ(MPVScrubCacheInputs::infoString(file, "OrvanScrubCacheABI"), std::nullopt) << "a number is no level";
    EXPECT_EQ(MPVScrubCacheInputs::infoString(file, "Missing"), std::nullopt);
    // Malformed text and an absent file both read as no value, the same answer as a missing key.
    write("{ not json");
    EXPECT_EQ(MPVScrubCacheInputs::infoString(file, "OrvanScrubCacheMode"), std::nullopt);
    EXPECT_EQ(MPVScrubCacheInputs::infoString(file.parent_path() / "absent.json", "OrvanScrubCacheMode"), std::nullopt);
}

TEST(ScrubCacheCapabilities, WithoutTheFrameworkTheProgramsOwnCachePreviewsAndPrefetchesOnly)
{
    // No level, mode or switch is set, so the byte limit of 256 MiB is enough by itself to turn on
    // the cache and prefetching.
    MPVScrubCacheInputs inputs;
    inputs.decodedFrameCacheByteLimit = 268435456;
    const auto own = MPVScrubCacheCapabilities::decide(inputs);
    EXPECT_TRUE(own.usesDecodedFrameCache);
    EXPECT_FALSE(own.isAvailable) << "the framework is still absent";
    EXPECT_TRUE(own.isEnabled);
    EXPECT_TRUE(own.isPrefetchEnabled);
    EXPECT_EQ(own.byteLimit, 268435456);
    // With the framework these three need levels 3, 11 and 12; the program's own cache offers them
    // without a level.
    EXPECT_TRUE(own.supportsOrderedPreview);
    EXPECT_TRUE(own.supportsScrubPreviewRefresh);
    EXPECT_TRUE(own.supportsNeighbourPreview);
    // Nothing that steers or revokes the engine's own decoding.
    EXPECT_FALSE(own.supportsRevocableSeeks);
    EXPECT_FALSE(own.supportsDecodeRetargeting);
    EXPECT_FALSE(own.supportsDecodePlanning);
    EXPECT_FALSE(own.supportsPressSeekRetirement);
    EXPECT_FALSE(own.supportsJumpPreview);
    EXPECT_FALSE(own.supportsGOPRetirement);
    EXPECT_FALSE(own.supportsScrubRelease);

    inputs.decodedFrameCacheByteLimit = 0;
    EXPECT_FALSE(MPVScrubCacheCapabilities::decide(inputs).isEnabled) << "no room, no cache";
    // The framework's cache, where there is one, comes first.
    inputs = { .frameworkABI = "12", .bundleMode = "prefetch", .decodedFrameCacheByteLimit = 268435456 };
    const auto framework = MPVScrubCacheCapabilities::decide(inputs);
    // Both caches are on offer here. Decode planning, which the program's own cache lacks, shows
    // that the framework's set of capabilities was chosen.
    EXPECT_FALSE(framework.usesDecodedFrameCache);
    EXPECT_TRUE(framework.supportsDecodePlanning);
}

TEST(ScrubCacheCapabilities, ThisEngineAnnouncesNoLevelSoEveryExtensionIsOff)
{
    EXPECT_EQ(MPVScrubCacheInputs::current().frameworkABI, std::nullopt);
    EXPECT_FALSE(MPVScrubCache::isAvailable());
    EXPECT_FALSE(MPVScrubCache::supportsRevocableSeeks());
    // Only the program's own cache, when the policy turns it on, has a budget.
    EXPECT_EQ(MPVScrubCache::byteLimit(),
        MPVScrubCache::usesDecodedFrameCache() ? AppPolicy::Playback::DecodedFrameCache::byteLimit() : 0);
    // The addresses are compared, not the values: both calls must return a reference to the same
    // object.
    EXPECT_EQ(&MPVScrubCache::capabilities(), &MPVScrubCache::capabilities()) << "decided once";
}

} // namespace
} // namespace orvan
