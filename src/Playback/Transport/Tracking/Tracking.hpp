#pragma once

#include "Playback/Transport/PlaybackTransportMode.hpp"

#include <functional>
#include <optional>

namespace orvan {

// The playback's one tracking rate (fast movement at a chosen rate, forward
// or backward, until the user ends it), published on every change, and the
// rule that says which transport delivers a rate. Main thread only.
class Tracking final {
public:
    Tracking();

    // Absent while not tracking; never 0.
    const std::optional<double>& rate() const { return rate_; }
    bool isActive() const { return rate_.has_value(); }

    // Stores the rate (absent for 0) and publishes it, also when it did not
    // change. A rate that is not a number or infinite is no rate to move
    // at: it counts as 0.
    void select(double rate);
    // Publishes absent, only when a rate was in force.
    void end();

    // 0 pauses; a rate the engine plays itself is engine-driven, any other
    // (reverse, or above the engine's direct limit) app-driven. A rate that
    // is not finite pauses as well.
    PlaybackTransportMode transportMode(double rate) const;

    std::function<void(std::optional<double>)> onRatePublished;
    // By default the current policy's direct playback limit, read at each
    // call so a reloaded policy counts at once.
    std::function<bool(double)> engineSupports;

private:
    std::optional<double> rate_ {};
};

} // namespace orvan
