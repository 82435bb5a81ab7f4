#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace orvan {

// The position a seek or scrub asked for, shown on the timeline at once and
// kept there until the playback confirms that it has arrived, so the
// playhead neither waits for the engine nor falls back while it seeks.
// Pure: the control strip feeds it positions and traces what it reports.
class RequestedPositionState final {
public:
    // How far, in seconds, a position may lie from another and still count
    // as the same in every comparison here.
    static constexpr double tolerance = 0.35;
    // Whether two positions lie within the tolerance of each other. Positions
    // are decimal seconds in binary: 20 and 20.35 differ by a hair more than
    // 0.35, and are still 0.35 apart.
    static bool isWithinTolerance(double a, double b);

    struct Installation {
        bool isFirst = false; // the first request of this presentation
        std::uint64_t operationID = 0;
        double origin = 0;
    };

    enum class Settlement {
        // Nothing was requested.
        ignored,
        // Held: remembered for the release.
        remembered,
        // The presentation ends.
        applied,
    };

    std::optional<double> position() const { return position_; }
    std::optional<double> origin() const { return origin_; }
    std::optional<double> settlement() const { return settlement_; }
    std::optional<std::uint64_t> operationID() const { return operationID_; }
    bool isHeld() const { return held_; }
    bool isPresented() const { return position_ || origin_; }

    // Shows the position, held to [0, duration] (a non-number counts as 0).
    // The first request of a presentation fixes the origin (the displayed
    // position) and takes an operation id from `makeOperationID`.
    Installation present(double position, double displayedPosition, double duration,
        const std::function<std::uint64_t()>& makeOperationID);
    // A position operation settled at `position`. Applied means the caller
    // records the acknowledgement and then clears.
    Settlement settle(double position);
    // Holding remembers settlements instead of applying them; the release
    // answers the settlement to apply now, if one was remembered.
    std::optional<double> setHeld(bool held);
    void clear();

    // Whether a playback state at `statePosition` confirms the request.
    bool isAcknowledgedBy(double statePosition, double duration, bool isAtEnd) const;
    // The same rule for any target and origin.
    static bool isAcknowledged(double statePosition, double duration, bool isAtEnd, double target,
        std::optional<double> origin);

private:
    std::optional<double> position_;
    std::optional<double> origin_;
    std::optional<double> settlement_;
    std::optional<std::uint64_t> operationID_;
    bool held_ = false;
};

} // namespace orvan
