#pragma once

#include <optional>
#include <string_view>

namespace orvan {

// Why a paused anchor is being settled. Traces and comparisons by name use
// the raw value, which is the case name.
enum class StablePlaybackAnchorSettlementReason {
    mediaLoad,
    ordinaryPause, // also a transport handoff into pause
    positionOperation, // a seek or a pause correction
    scrubbing,
    logicalPause, // a pause of app-driven movement
    frameNavigation,
};

constexpr std::string_view rawValue(StablePlaybackAnchorSettlementReason reason)
{
    switch (reason) {
    case StablePlaybackAnchorSettlementReason::mediaLoad:
        return "mediaLoad";
    case StablePlaybackAnchorSettlementReason::ordinaryPause:
        return "ordinaryPause";
    case StablePlaybackAnchorSettlementReason::positionOperation:
        return "positionOperation";
    case StablePlaybackAnchorSettlementReason::scrubbing:
        return "scrubbing";
    case StablePlaybackAnchorSettlementReason::logicalPause:
        return "logicalPause";
    case StablePlaybackAnchorSettlementReason::frameNavigation:
        return "frameNavigation";
    }
    return "mediaLoad";
}

// Exactly the six raw values; absent for any other text.
constexpr std::optional<StablePlaybackAnchorSettlementReason> stablePlaybackAnchorSettlementReason(std::string_view raw)
{
    using Reason = StablePlaybackAnchorSettlementReason;
    for (Reason reason : { Reason::mediaLoad, Reason::ordinaryPause, Reason::positionOperation, Reason::scrubbing,
             Reason::logicalPause, Reason::frameNavigation }) {
        if (rawValue(reason) == raw) {
            return reason;
        }
    }
    return std::nullopt;
}

} // namespace orvan
