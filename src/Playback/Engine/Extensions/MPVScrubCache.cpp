/*
 * Turns environment variables, a resource file and the app policy into one set of decisions about
 * the preview cache. MPVScrubCacheInputs::current gathers raw values, decide maps them to switches
 * and a byte limit, and capabilities does both once and keeps the result, so a variable changed
 * later has no effect. The framework's level gates its features; where it is unusable, the
 * program's own frame cache can serve a smaller set.
 */
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"

#include "Platform/Files/Locations.hpp"
#include "Policy/AppPolicy.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace orvan {

namespace {

// The highest extension level this program knows how to use.
constexpr std::int64_t highestKnownLevel = 12;

// Copied at once, since a later environment call may overwrite what getenv points to. None means
// unset, which leaves the choice to the defaults.
std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

MPVScrubCacheInputs MPVScrubCacheInputs::current()
{
    MPVScrubCacheInputs inputs;
    inputs.bundleMode = infoString(Locations::resourceDirectory() / "Info.json", MPVScrubCache::applicationModeKey);
    inputs.cacheVariable = variable(MPVScrubCache::cacheVariable);
    inputs.prefetchVariable = variable(MPVScrubCache::prefetchVariable);
    // A set variable outranks the policy both ways: 1 turns the cache on, and any other value
    // turns it off.
    const bool ownCache = inputs.cacheVariable ? *inputs.cacheVariable == "1"
                                               : AppPolicy::Playback::DecodedFrameCache::isEnabled();
    if (ownCache)
        inputs.decodedFrameCacheByteLimit = AppPolicy::Playback::DecodedFrameCache::byteLimit();
    return inputs;
}

std::optional<std::string> MPVScrubCacheInputs::infoString(const std::filesystem::path& file, std::string_view key)
{
    std::ifstream stream(file);
    if (!stream)
        return std::nullopt;
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so ends as none, like a missing file.
    const auto document = nlohmann::json::parse(stream, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto found = document.find(key);
    if (found == document.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Accepts a whole signed 64-bit decimal number and gives 0 for anything else, which decide takes
// as no framework. "+12" gives 12, while "12a" and "+-3" give 0.
std::int64_t MPVScrubCacheCapabilities::level(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return 0;
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars would take a second sign; only digits may follow the first.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return 0;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    constexpr std::uint64_t top = 9223372036854775807ULL;
    if (negative) {
        // The negative range reaches one further: a magnitude of top + 1 is valid but has no
        // positive signed form to negate, so the smallest value is returned directly.
        if (magnitude > top + 1)
            return 0;
        return magnitude == top + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > top ? 0 : static_cast<std::int64_t>(magnitude);
}

MPVScrubCacheCapabilities MPVScrubCacheCapabilities::decide(const MPVScrubCacheInputs& inputs)
{
    MPVScrubCacheCapabilities decision;
    const std::int64_t abi = level(inputs.frameworkABI);
    decision.frameworkABI = abi;
    // A level above the highest known one counts as unavailable, not as the highest: 12 is used,
    // 13 is not.
    decision.isAvailable = abi >= 1 && abi <= highestKnownLevel;
    decision.bundleMode = inputs.bundleMode;

    const bool modeCaches = inputs.bundleMode == "cache" || inputs.bundleMode == "prefetch";
    // Availability comes first, so a variable of 1 cannot enable the cache without a usable
    // framework. With one, the variable outranks the bundle mode.
    decision.isEnabled = decision.isAvailable && (inputs.cacheVariable ? *inputs.cacheVariable == "1" : modeCaches);
    const bool prefetchWanted = inputs.prefetchVariable ? *inputs.prefetchVariable == "1"
                                                        : inputs.bundleMode == "prefetch";
    // Level 1 can cache but not prefetch, even when prefetching is asked for.
    decision.isPrefetchEnabled = decision.isEnabled && abi >= 2 && prefetchWanted;
    decision.usesExtendedBudget = abi >= 2 && abi <= highestKnownLevel && inputs.frameworkBudget == "extended";
    if (decision.isEnabled) {
        decision.byteLimit = decision.usesExtendedBudget ? AppPolicy::Playback::ScrubCache::extendedLabByteLimit()
                                                         : AppPolicy::Playback::ScrubCache::byteLimit();
    }

    // Revocable seeks belong to the framework, not to the cache: they need
    // no enabled cache.
    decision.supportsRevocableSeeks = decision.isAvailable && abi > 8;
    // The floor itself is excluded. An enabled cache at level 6 passes floors 2 to 5, so it gets
    // press seek retirement but not jump preview.
    const auto enabledAbove = [&](std::int64_t floor) { return decision.isEnabled && abi > floor; };
    decision.supportsOrderedPreview = enabledAbove(2);
    decision.supportsDecodeRetargeting = enabledAbove(3);
    decision.supportsDecodePlanning = enabledAbove(4);
    decision.supportsPressSeekRetirement = enabledAbove(5);
    decision.supportsJumpPreview = enabledAbove(6);
    decision.supportsGOPRetirement = enabledAbove(7);
    decision.supportsScrubRelease = enabledAbove(9);
    decision.supportsScrubPreviewRefresh = enabledAbove(10);
    decision.supportsNeighbourPreview = enabledAbove(11);

    // Without the framework, the program's own cache answers the previews.
    const auto ownLimit = inputs.decodedFrameCacheByteLimit;
    // With the framework unavailable, the switches above all came out false, so just those set
    // here are on.
    if (!decision.isAvailable && ownLimit && *ownLimit > 0) {
        decision.usesDecodedFrameCache = true;
        decision.isEnabled = true;
        decision.isPrefetchEnabled = true;
        decision.byteLimit = *ownLimit;
        decision.supportsOrderedPreview = true;
        decision.supportsScrubPreviewRefresh = true;
        decision.supportsNeighbourPreview = true;
    }
    return decision;
}

// The length of a frame in seconds, 0.04 at 25 frames per second, or none where cached frames may
// not be shown.
std::optional<double> MPVScrubCacheCapabilities::frameInterval(const PlaybackState& state, bool requiresRecovery) const
{
    // The cache's frames carry no subtitles.
    if (!isEnabled || !state.url || state.mediaKind != MediaKind::video || requiresRecovery
        || state.areSubtitlesVisible)
        return std::nullopt;
    // Zero, negative, infinite and NaN rates are refused before the division.
    if (!state.framesPerSecond || !std::isfinite(*state.framesPerSecond) || !(*state.framesPerSecond > 0))
        return std::nullopt;
    return 1.0 / *state.framesPerSecond;
}

const MPVScrubCacheCapabilities& MPVScrubCache::capabilities()
{
    // Initialised by the first call; threads arriving meanwhile wait for the same result.
    static const MPVScrubCacheCapabilities decision = MPVScrubCacheCapabilities::decide(MPVScrubCacheInputs::current());
    return decision;
}

} // namespace orvan
