#pragma once

#include "Playback/Model/PlaybackState.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Everything the decision about the engine framework's extensions depends
// on. Values that are not strings where strings are expected are absent.
struct MPVScrubCacheInputs {
    // The engine framework's "OrvanScrubCacheABI" and "OrvanScrubCacheBudget".
    std::optional<std::string> frameworkABI {};
    std::optional<std::string> frameworkBudget {};
    // The application's "OrvanScrubCacheMode" (Info.json).
    std::optional<std::string> bundleMode {};
    // ORVAN_SCRUB_CACHE and ORVAN_SCRUB_PREFETCH, when set.
    std::optional<std::string> cacheVariable {};
    std::optional<std::string> prefetchVariable {};
    // The byte limit of the program's own decoded-frame cache, present when
    // the policy turns it on (ORVAN_SCRUB_CACHE "1" or "0" overrides).
    std::optional<std::int64_t> decodedFrameCacheByteLimit {};

    bool operator==(const MPVScrubCacheInputs&) const = default;

    // This process's inputs. The engine library shipped here announces no
    // extension level, so the framework values are always absent.
    static MPVScrubCacheInputs current();

    // The string value of `key` in a JSON information file; absent when the
    // file is missing or malformed, or the value is not a string.
    static std::optional<std::string> infoString(const std::filesystem::path& file, std::string_view key);
};

// Which of the engine framework's extensions may be used: the scrub cache,
// its capabilities and budget, and the revocable seek commands.
struct MPVScrubCacheCapabilities {
    std::int64_t frameworkABI = 0;
    bool isAvailable = false;
    std::optional<std::string> bundleMode {};
    bool isEnabled = false;
    bool isPrefetchEnabled = false;
    bool usesExtendedBudget = false;
    std::int64_t byteLimit = 0;
    bool supportsRevocableSeeks = false;
    bool supportsOrderedPreview = false;
    bool supportsDecodeRetargeting = false;
    bool supportsDecodePlanning = false;
    bool supportsPressSeekRetirement = false;
    bool supportsJumpPreview = false;
    bool supportsGOPRetirement = false;
    bool supportsScrubRelease = false;
    bool supportsScrubPreviewRefresh = false;
    bool supportsNeighbourPreview = false;
    // The cache is the program's own, in place of the engine framework's:
    // it previews (ordered, refreshed, neighbours) and prefetches, and
    // steers no decode of the engine.
    bool usesDecodedFrameCache = false;

    bool operator==(const MPVScrubCacheCapabilities&) const = default;

    // A pure function of its inputs.
    static MPVScrubCacheCapabilities decide(const MPVScrubCacheInputs& inputs);

    // A base-10 level with an optional sign, within the signed 64-bit range;
    // 0 for anything else.
    static std::int64_t level(const std::optional<std::string>& text);

    // The seconds between frames the cache may use for this playback, or
    // absent when the cache must not be used for it.
    std::optional<double> frameInterval(const PlaybackState& state, bool requiresRecovery) const;
};

// The process's one decision about the engine framework's extensions, made
// on first use and kept for the life of the process; readable from any
// thread. Also names the custom render parameters that reach the cache.
class MPVScrubCache final {
public:
    MPVScrubCache() = delete;

    static constexpr const char* frameworkLevelKey = "OrvanScrubCacheABI";
    static constexpr const char* frameworkBudgetKey = "OrvanScrubCacheBudget";
    static constexpr const char* applicationModeKey = "OrvanScrubCacheMode";
    static constexpr const char* cacheVariable = "ORVAN_SCRUB_CACHE";
    static constexpr const char* prefetchVariable = "ORVAN_SCRUB_PREFETCH";

    // Custom render parameter identifiers; the render API takes them as its
    // parameter type, which has no enumerator for them.
    static constexpr int limitParameter = 10001;
    static constexpr int previewParameter = 10002;
    static constexpr int prefetchParameter = 10003;
    static constexpr int cancelPrefetchParameter = 10004;
    static constexpr int orderedPreviewParameter = 10005;
    static constexpr int scrubDecodeTargetParameter = 10006;
    static constexpr int scrubDecodePlanParameter = 10007;
    static constexpr int scrubDecodePlanResultParameter = 10008;
    static constexpr int scrubGOPRetirementParameter = 10009;
    static constexpr int scrubReleaseParameter = 10010;
    static constexpr int scrubPreviewReadyParameter = 10011;

    static const MPVScrubCacheCapabilities& capabilities();

    static std::int64_t frameworkABI() { return capabilities().frameworkABI; }
    static bool isAvailable() { return capabilities().isAvailable; }
    static const std::optional<std::string>& bundleMode() { return capabilities().bundleMode; }
    static bool isEnabled() { return capabilities().isEnabled; }
    static bool isPrefetchEnabled() { return capabilities().isPrefetchEnabled; }
    static bool usesExtendedBudget() { return capabilities().usesExtendedBudget; }
    static std::int64_t byteLimit() { return capabilities().byteLimit; }
    static bool supportsRevocableSeeks() { return capabilities().supportsRevocableSeeks; }
    static bool supportsOrderedPreview() { return capabilities().supportsOrderedPreview; }
    static bool supportsDecodeRetargeting() { return capabilities().supportsDecodeRetargeting; }
    static bool supportsDecodePlanning() { return capabilities().supportsDecodePlanning; }
    static bool supportsPressSeekRetirement() { return capabilities().supportsPressSeekRetirement; }
    static bool supportsJumpPreview() { return capabilities().supportsJumpPreview; }
    static bool supportsGOPRetirement() { return capabilities().supportsGOPRetirement; }
    static bool supportsScrubRelease() { return capabilities().supportsScrubRelease; }
    static bool supportsScrubPreviewRefresh() { return capabilities().supportsScrubPreviewRefresh; }
    static bool supportsNeighbourPreview() { return capabilities().supportsNeighbourPreview; }
    static bool usesDecodedFrameCache() { return capabilities().usesDecodedFrameCache; }

    static std::optional<double> frameInterval(const PlaybackState& state, bool requiresRecovery)
    {
        return capabilities().frameInterval(state, requiresRecovery);
    }
};

} // namespace orvan
