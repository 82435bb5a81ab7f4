#include "Playback/Model/State/Movement/PlaybackMovementIntent.hpp"

#include "Policy/AppPolicy.hpp"

namespace orvan {

namespace {

PlaybackMovementRegime trackingRegime(double rate)
{
    if (rate == 0) {
        return PlaybackMovementRegime::discrete;
    }
    // Written as comparisons that a NaN (rate or maximum) fails, so a
    // non-number never reaches the engine's clock.
    const double maximum = AppPolicy::Playback::Tracking::maximumDirectPlaybackRate();
    if (rate > 0 && rate <= maximum) {
        return PlaybackMovementRegime::primaryClock;
    }
    return PlaybackMovementRegime::logicalClock;
}

} // namespace

PlaybackMovementRegime PlaybackMovementIntent::regime() const
{
    if (const auto* tracking = as<Tracking>()) {
        return trackingRegime(tracking->rate);
    }
    if (as<OrdinaryForwardPlayback>()) {
        return PlaybackMovementRegime::primaryClock;
    }
    if (as<DiscreteFrameStep>()) {
        return PlaybackMovementRegime::discrete;
    }
    return PlaybackMovementRegime::goalDirected;
}

} // namespace orvan
