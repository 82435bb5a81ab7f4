#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace orvan {

// The playhead of engine-driven playback. The engine's position arrives only
// in polled samples, a few a second and late; this turns them into a
// position that moves at every display refresh, trails the engine by a small
// target lag, never goes back over what was already drawn, and stops when the
// engine stops delivering progress. It never reads the time: every operation
// is given it (seconds of system uptime). Positions are media seconds, rates
// media seconds per second.
//
// Readers copy the Snapshot and project from it, so the projection formulas
// are on the Snapshot and shared by everyone who draws the playhead.
class EngineDrivenPresentationClock {
public:
    enum class Phase {
        awaitingMovement,
        healthy,
        unhealthy,
        // Frozen: nothing here moves a snapshot into or out of it.
        paused,
    };
    // The phase's name in traces.
    static constexpr std::string_view rawValue(Phase phase)
    {
        switch (phase) {
        case Phase::awaitingMovement:
            return "awaitingMovement";
        case Phase::healthy:
            return "healthy";
        case Phase::unhealthy:
            return "unhealthy";
        case Phase::paused:
            return "paused";
        }
        return "paused";
    }

    struct Snapshot {
        double position = 0; // engine position of the last accepted sample
        double observedAt = 0; // time of that sample
        Phase phase = Phase::awaitingMovement;
        // Raised by what has been drawn; the drawn position never goes below it.
        std::optional<double> minimumPosition {};
        std::optional<double> animationPosition {}; // absent: position
        std::optional<double> animationRate {}; // absent: the reader's rate
        std::optional<double> predictionDeadline {}; // absent: observedAt + 0.1
        std::optional<double> animationObservedAt {}; // absent: observedAt

        double basePosition() const { return animationPosition.value_or(position); }
        double baseTime() const { return animationObservedAt.value_or(observedAt); }
        double effectiveAnimationRate(double rate) const { return animationRate.value_or(rate); }
        double effectiveDeadline() const;

        // Where the display is at a time; it advances only while healthy and
        // stops at the prediction deadline until the next sample.
        double projectedPosition(double time, double rate) const;
        // The same without stopping at the deadline.
        double continuingPosition(double time, double rate) const;
        // The position to draw: the projection, never below what was drawn
        // or 0, never beyond the duration.
        double positionAt(double time, double rate, double duration) const;

        bool operator==(const Snapshot&) const = default;
    };

    // The last sample at which the engine position moved forward.
    struct Advance {
        double position;
        double time;
        bool operator==(const Advance&) const = default;
    };

    struct ProgressObservation {
        double position;
        double time;
        double rate;
        bool operator==(const ProgressObservation&) const = default;
    };

    // The media time one device pixel of the timeline covers: the distance by
    // which the drawn playhead trails the engine.
    static double targetLag(double duration, double timelineWidthInPixels);
    // The rate at which the display closes in on the engine position less the
    // target lag, never more than a tenth of the rate away from it.
    static double correctedRate(double engineRate, double enginePosition, double displayedPosition,
        double targetLag);

    const std::optional<Snapshot>& snapshot() const { return snapshot_; }
    const std::optional<Advance>& lastAdvance() const { return lastAdvance_; }
    // Recent samples at one and the same rate, oldest first.
    const std::vector<ProgressObservation>& progressWindow() const { return progressWindow_; }

    // Engine-driven movement has been confirmed at this position and time.
    void confirm(double position, double at, bool rateIsConfirmed, std::optional<double> rate,
        std::optional<double> framesPerSecond, double targetLag);
    // One polled engine sample taken while the engine plays.
    void observe(double position, double rate, double at, bool rateIsConfirmed,
        std::optional<double> framesPerSecond, double targetLag, std::optional<double> deliveredAt);
    // Re-aims the animation at a refresh of the playhead, or after a rate change.
    void retarget(double rate, double at, double targetLag);
    // A playhead position was drawn: the display must never go back over it.
    void presented(double position);
    void reset();

    bool operator==(const EngineDrivenPresentationClock&) const = default;

private:
    bool accepts(double position, double rate, double at, bool rateIsConfirmed) const;
    bool recordAdvance(double position, double at);
    // Appends the sample to the window and answers whether the engine lags
    // over it.
    bool updateWindow(double position, double rate, double at, double frameInterval);

    std::optional<Snapshot> snapshot_;
    std::optional<Advance> lastAdvance_;
    std::vector<ProgressObservation> progressWindow_;
};

} // namespace orvan
