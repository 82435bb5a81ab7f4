#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Where a playback transition is waiting. Each phase names what must happen
// to leave it and which components can make that happen, so a stalled
// transition can be explained and, for the two failure phases, retried.
class PlaybackTransitionPhase {
public:
    enum class Kind {
        causalPositionSettlement,
        destinationEvidence,
        featureCompletion,
        positionAwaitingTransport,
        positionCommand,
        failedPositionCommand,
        exactPublication,
        previewPursuit,
        finalPreviewSettlement,
        failedFinalPreviewSettlement,
        relinquishingSource,
        preparingDestination,
        enginePreparation,
        pauseEvidence,
        stableAnchor,
    };

    static constexpr PlaybackTransitionPhase causalPositionSettlement(bool requiresEngineStability)
    {
        return { Kind::causalPositionSettlement, requiresEngineStability };
    }
    static constexpr PlaybackTransitionPhase destinationEvidence(bool isPaused)
    {
        return { Kind::destinationEvidence, isPaused };
    }
    // Any case without a payload; the two payload cases read as false here.
    static constexpr PlaybackTransitionPhase plain(Kind kind) { return { kind, false }; }
    static constexpr PlaybackTransitionPhase featureCompletion() { return plain(Kind::featureCompletion); }
    static constexpr PlaybackTransitionPhase positionAwaitingTransport()
    {
        return plain(Kind::positionAwaitingTransport);
    }
    static constexpr PlaybackTransitionPhase positionCommand() { return plain(Kind::positionCommand); }
    static constexpr PlaybackTransitionPhase failedPositionCommand() { return plain(Kind::failedPositionCommand); }
    static constexpr PlaybackTransitionPhase exactPublication() { return plain(Kind::exactPublication); }
    static constexpr PlaybackTransitionPhase previewPursuit() { return plain(Kind::previewPursuit); }
    static constexpr PlaybackTransitionPhase finalPreviewSettlement() { return plain(Kind::finalPreviewSettlement); }
    static constexpr PlaybackTransitionPhase failedFinalPreviewSettlement()
    {
        return plain(Kind::failedFinalPreviewSettlement);
    }
    static constexpr PlaybackTransitionPhase relinquishingSource() { return plain(Kind::relinquishingSource); }
    static constexpr PlaybackTransitionPhase preparingDestination() { return plain(Kind::preparingDestination); }
    static constexpr PlaybackTransitionPhase enginePreparation() { return plain(Kind::enginePreparation); }
    static constexpr PlaybackTransitionPhase pauseEvidence() { return plain(Kind::pauseEvidence); }
    static constexpr PlaybackTransitionPhase stableAnchor() { return plain(Kind::stableAnchor); }

    constexpr Kind kind() const { return kind_; }
    // The payload of causalPositionSettlement (requires engine stability) or
    // destinationEvidence (is paused); false for every other case.
    constexpr bool flag() const { return flag_; }

    // The text traces and the diagnostics overlay show.
    std::string_view description() const;
    // What must happen to leave the phase, in order.
    std::vector<std::string> waitingFor() const;
    // The components that can make it happen, in order.
    std::vector<std::string> producers() const;
    // Only the two failure phases are retried after a delay.
    constexpr bool requiresFailureRetry() const
    {
        return kind_ == Kind::failedPositionCommand || kind_ == Kind::failedFinalPreviewSettlement;
    }

    constexpr bool operator==(const PlaybackTransitionPhase&) const = default;

private:
    constexpr PlaybackTransitionPhase(Kind kind, bool flag)
        : kind_(kind)
        , flag_(flag && (kind == Kind::causalPositionSettlement || kind == Kind::destinationEvidence))
    {
    }

    Kind kind_;
    bool flag_;
};

} // namespace orvan
