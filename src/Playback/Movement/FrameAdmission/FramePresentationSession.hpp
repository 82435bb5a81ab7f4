#pragma once

#include "Playback/MainView/PresentationFrame.hpp"
#include "Playback/Position/Admission/PositionAdmissionContracts.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Judges every frame published while the picture follows a moving target
// (app-driven movement, a scrub): show it now, keep it for later or drop
// it. Remembers what was last drawn, what waits to be drawn, what is kept,
// and which targets the input passed without a frame being shown. Owned by
// its movement or scrub; main thread only.
class FramePresentationSession final {
public:
    using Direction = PositionAdmissionContracts::Direction;
    using Disposition = PositionAdmissionContracts::Disposition;
    using FollowOrdering = PositionAdmissionContracts::FollowOrdering;
    using UnpresentedTargetRange = PositionAdmissionContracts::UnpresentedTargetRange;

    enum class AdmissionPhase {
        // Input continues; frames may approximate the target.
        preview,
        // Input has ended; only the exact frame of the final target.
        finalDestination,
    };

    // Frames closer than this count as the same position.
    static constexpr double comparisonTolerance = 0.001;

    FramePresentationSession(FollowOrdering ordering, double drawnPosition, std::optional<std::uint64_t> drawnSerial);

    const FollowOrdering& ordering() const { return ordering_; }
    double lastDrawnPosition() const { return lastDrawnPosition_; }
    const std::optional<std::uint64_t>& lastDrawnSerial() const { return lastDrawnSerial_; }
    const std::optional<PresentationFrame>& pendingDraw() const { return pendingDraw_; }
    const std::optional<PresentationFrame>& retainedCandidate() const { return retainedCandidate_; }
    const std::optional<UnpresentedTargetRange>& unpresentedTargets() const { return unpresentedTargets_; }

    // The last drawn position, when that is the frame with this serial.
    std::optional<double> position(std::optional<std::uint64_t> drawnSerial) const;
    // The direction of a fixed ordering.
    std::optional<Direction> direction() const;
    // The direction of a scrub that has drawn under it.
    std::optional<Direction> establishedScrubDirection() const;
    bool followsScrubInput() const;

    // With a maximum lag, a fixed movement drops frames that trail the
    // target by more. A frame never replaces one waiting to be drawn,
    // unless it is the exact target frame or, under a lag limit, nearer
    // the target.
    Disposition disposition(const PresentationFrame& frame, double target, AdmissionPhase phase,
        std::optional<double> maximumLag) const;
    // The frame was asked to be shown; it waits for its draw.
    void didPin(const PresentationFrame& frame);
    void didRetain(const PresentationFrame& frame) { retainedCandidate_ = frame; }
    void discardRetained() { retainedCandidate_.reset(); }
    void discardPendingDraw() { pendingDraw_.reset(); }
    // True when the frame waiting to be drawn was drawn now. The first draw
    // of a starting scrub establishes its direction.
    bool frameDrawn(std::uint64_t serial, double currentTarget);

    std::optional<PresentationFrame> retainedFrameToPresent(double target, std::optional<double> maximumLag) const;
    // Where, between the last drawn frame and the target, a decoded preview
    // toward the target may start.
    std::optional<double> decodedPreviewBoundary(double target, double maximumLag) const;
    bool isObsolete(const PresentationFrame& frame, double target, std::optional<double> maximumLag) const;

    // Sets a scrub ordering for the direction; true when the ordering changed.
    bool followScrubInput(Direction direction, bool allowsInitialAcquisition);
    // False only for a following scrub asked to go back behind its drawn frame.
    bool canAdvanceScrub(double position) const;
    void targetChanged(double target);
    void inputEnded(double position);

    bool operator==(const FramePresentationSession&) const = default;

private:
    std::optional<double> lag(double position, double target) const;
    Disposition follow(const PresentationFrame& frame, double target, double lastDrawn,
        const std::optional<UnpresentedTargetRange>& unpresentedTargets) const;

    FollowOrdering ordering_;
    double lastDrawnPosition_;
    std::optional<std::uint64_t> lastDrawnSerial_;
    std::optional<PresentationFrame> pendingDraw_ {};
    std::optional<PresentationFrame> retainedCandidate_ {};
    std::optional<UnpresentedTargetRange> unpresentedTargets_ {};
};

} // namespace orvan
