#pragma once

#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Movement/FrameAdmission/FramePresentationSession.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvan {

// How a scrub runs: previewing positions over a paused engine, or while
// playback runs forward (playing on from the prepared position once it ends).
enum class InteractivePositionExecution {
    pausedPreview,
    runningForwardSeek,
};

// Whether, and how, the input of a scrub has ended.
class ScrubSessionCompletion final {
public:
    enum class Kind {
        active,
        // A held input ended; the final cursor position settles the scrub.
        continuousInputEnded,
        // A committed input (a percentage key, a position, a gesture) ended.
        committedInputEnded,
    };

    static ScrubSessionCompletion active() { return { Kind::active, {} }; }
    static ScrubSessionCompletion continuousInputEnded(CommittedScrubPurpose purpose) { return { Kind::continuousInputEnded, purpose }; }
    static ScrubSessionCompletion committedInputEnded(CommittedScrubPurpose purpose) { return { Kind::committedInputEnded, purpose }; }

    Kind kind() const { return kind_; }
    bool inputHasEnded() const { return kind_ != Kind::active; }
    bool settlesFinalCursor() const { return kind_ == Kind::continuousInputEnded; }
    FramePresentationSession::AdmissionPhase presentationPhase() const
    {
        return inputHasEnded() ? FramePresentationSession::AdmissionPhase::finalDestination
                               : FramePresentationSession::AdmissionPhase::preview;
    }
    // The purpose of an ended input; none while the input continues.
    const std::optional<CommittedScrubPurpose>& purpose() const { return purpose_; }

    bool operator==(const ScrubSessionCompletion&) const = default;

private:
    ScrubSessionCompletion(Kind kind, std::optional<CommittedScrubPurpose> purpose)
        : kind_(kind)
        , purpose_(purpose)
    {
    }

    Kind kind_;
    std::optional<CommittedScrubPurpose> purpose_;
};

// What a scrub has published and shown so far, or is waiting for.
struct ScrubPublicationProgress {
    // The frame on screen when the scrub began; nothing published yet.
    struct DisplayedOrigin {
        double position;
        std::optional<std::uint64_t> serial;
        bool operator==(const DisplayedOrigin&) const = default;
    };
    struct AwaitingKeyframe {
        bool operator==(const AwaitingKeyframe&) const = default;
    };
    // An intermediary keyframe of the request in flight, not its destination.
    struct KeyframePublished {
        std::uint64_t serial;
        bool operator==(const KeyframePublished&) const = default;
    };
    // A keyframe accepted as the destination of the request.
    struct AcceptedKeyframe {
        double position;
        std::uint64_t serial;
        bool operator==(const AcceptedKeyframe&) const = default;
    };
    // A frame of the engine's scrub cache drawn for the target.
    struct CachedPreview {
        std::uint64_t serial;
        bool operator==(const CachedPreview&) const = default;
    };
    // The scrub cache covered the target with the frame already shown.
    struct CachedPositionUnchanged {
        bool operator==(const CachedPositionUnchanged&) const = default;
    };
    struct DecodingScrubPreview {
        bool operator==(const DecodingScrubPreview&) const = default;
    };
    struct FinishingScrubDecode {
        bool operator==(const FinishingScrubDecode&) const = default;
    };
    // A cached preview is shown and an exact refinement is scheduled.
    struct AwaitingScrubRefinement {
        bool operator==(const AwaitingScrubRefinement&) const = default;
    };
    struct AwaitingTrackDimensions {
        bool operator==(const AwaitingTrackDimensions&) const = default;
    };
    struct AwaitingExact {
        bool operator==(const AwaitingExact&) const = default;
    };
    struct ExactPublished {
        double position;
        std::uint64_t serial;
        bool operator==(const ExactPublished&) const = default;
    };
    // The scrub's settled picture.
    struct Settled {
        double position;
        std::optional<std::uint64_t> serial;
        bool operator==(const Settled&) const = default;
    };
    // The requested video track could not be had, and nothing is in flight.
    struct FailedAcquisition {
        bool operator==(const FailedAcquisition&) const = default;
    };
    using Value = std::variant<DisplayedOrigin, AwaitingKeyframe, KeyframePublished, AcceptedKeyframe, CachedPreview,
        CachedPositionUnchanged, DecodingScrubPreview, FinishingScrubDecode, AwaitingScrubRefinement,
        AwaitingTrackDimensions, AwaitingExact, ExactPublished, Settled, FailedAcquisition>;

    struct Presentation {
        double position;
        std::optional<std::uint64_t> serial;
        bool operator==(const Presentation&) const = default;
    };

    // The picture the scrub stands on: its displayed origin or its settled frame.
    std::optional<Presentation> settledPresentation() const;
    bool isCachedPreview() const;
    bool hasNativeScrubDecode() const;

    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const ScrubPublicationProgress&) const = default;

    Value value;
};

// The state of one interactive scrub.
struct ScrubPositionSession {
    // A position generation taken when the scrub began.
    std::uint64_t lifecycleIdentity = 0;
    InteractivePositionExecution execution = InteractivePositionExecution::pausedPreview;
    // Of the request in flight or last sent; none before the first.
    std::optional<PositionOperationToken> token {};
    // The position when the scrub began.
    double logicalOrigin = 0;
    std::optional<double> latestTarget {};
    ScrubSessionCompletion completion = ScrubSessionCompletion::active();
    ScrubPublicationProgress publication { ScrubPublicationProgress::DisplayedOrigin { 0, std::nullopt } };
    // Frame admission; a new scrub starts adaptive from its displayed origin.
    std::optional<FramePresentationSession> ordering {};

    double finalTarget() const { return latestTarget.value_or(logicalOrigin); }

    bool operator==(const ScrubPositionSession&) const = default;
};

} // namespace orvan
