#pragma once

#include "Playback/Engine/Commands/Receipts/MPVCommandBoundaryReceipt.hpp"
#include "Playback/MainView/Provenance/CausalFramePublicationProvenance.hpp"
#include "Playback/MainView/Provenance/PositionEvidence.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

// The rule book of frame admission and position completion: which published
// frame may be shown while a target moves, and when a position command has
// proven that it is done. Pure functions of their arguments.
namespace orvan::PositionAdmissionContracts {

using Direction = OrderedFramePresentation::Direction;
using Disposition = OrderedFramePresentation::Disposition;

// The regime under which candidate frames are admitted.
struct FollowOrdering {
    // Movement in one known direction: the ordered rule, with lag limits.
    struct Fixed {
        Direction direction;
        bool operator==(const Fixed&) const = default;
    };
    // A scrub with a direction that has drawn nothing under it yet:
    // admitted by the range of targets passed.
    struct ScrubStarting {
        Direction direction;
        bool operator==(const ScrubStarting&) const = default;
    };
    // A scrub that has drawn under its direction: the ordered rule.
    struct ScrubFollowing {
        Direction direction;
        bool operator==(const ScrubFollowing&) const = default;
    };
    // A scrub without a direction: admitted by range.
    struct Adaptive {
        bool operator==(const Adaptive&) const = default;
    };
    using Value = std::variant<Fixed, ScrubStarting, ScrubFollowing, Adaptive>;

    static FollowOrdering fixed(Direction direction) { return { Fixed { direction } }; }
    static FollowOrdering scrubStarting(Direction direction) { return { ScrubStarting { direction } }; }
    static FollowOrdering scrubFollowing(Direction direction) { return { ScrubFollowing { direction } }; }
    static FollowOrdering adaptive() { return { Adaptive {} }; }

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }
    // Frames are admitted by the range of targets passed, not by order.
    bool admitsByRange() const { return as<ScrubStarting>() || as<Adaptive>(); }

    bool operator==(const FollowOrdering&) const = default;

    Value value;
};

// The span of scrub targets the input passed through since the last draw.
struct UnpresentedTargetRange {
    double lowerBound = 0;
    double upperBound = 0;

    // Widened to contain the position; one that is not finite changes nothing.
    UnpresentedTargetRange including(double position) const;
    UnpresentedTargetRange afterDraw(double currentTarget) const { return { currentTarget, currentTarget }; }

    bool operator==(const UnpresentedTargetRange&) const = default;
};

// What must be proven before a position command is complete.
enum class CompletionRequirement {
    video,
    pausedVideo,
    audio,
    pausedAudio,
};

inline constexpr std::array<CompletionRequirement, 4> allCompletionRequirements { CompletionRequirement::video,
    CompletionRequirement::pausedVideo, CompletionRequirement::audio, CompletionRequirement::pausedAudio };

constexpr bool requiresDraw(CompletionRequirement requirement)
{
    return requirement == CompletionRequirement::video || requirement == CompletionRequirement::pausedVideo;
}

constexpr bool requiresStablePause(CompletionRequirement requirement)
{
    return requirement == CompletionRequirement::pausedVideo || requirement == CompletionRequirement::pausedAudio;
}

// What the engine command proved.
struct CommandEvidence {
    CausalFramePublicationProvenance provenance;
    MPVSeekSettlement settlement;

    bool operator==(const CommandEvidence&) const = default;
};

// A frame publication as an operation saw it.
struct PublicationEvidence {
    CausalFramePublicationProvenance provenance;
    std::uint64_t serial = 0;

    bool operator==(const PublicationEvidence&) const = default;
};

// Whether a published frame is shown now, kept for later or dropped. A
// position that is not finite admits nothing (candidate, target, last
// drawn, retained, tolerance); a negative tolerance counts as 0.
Disposition follow(const PositionEvidence& candidate, double target, double lastDrawn, const FollowOrdering& ordering,
    const std::optional<UnpresentedTargetRange>& unpresentedTargets, std::optional<double> retainedPosition,
    double comparisonTolerance);

// Whether a position command is complete: its own provenance settled with a
// reply, and, as the requirement asks, its accepted publication on screen
// and the engine stably paused at a finite position.
bool canComplete(const CausalFramePublicationProvenance& current, const CommandEvidence& command,
    const std::optional<PublicationEvidence>& accepted, const std::optional<PublicationEvidence>& drawn,
    std::optional<double> stableEnginePosition, CompletionRequirement requirement);

} // namespace orvan::PositionAdmissionContracts
