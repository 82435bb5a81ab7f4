/*
 * Holds the tracking rate, tells the listener about it, and sorts a rate into paused,
 * engine-driven or app-driven transport. Sorting reads no stored rate, so it can be asked about
 * one not selected.
 */
#include "Playback/Transport/Tracking/Tracking.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {

Tracking::Tracking()
    : engineSupports([](double rate) {
        return rate > 0 && rate <= AppPolicy::Playback::Tracking::maximumDirectPlaybackRate();
    })
{
}

void Tracking::select(double rate)
{
    if (rate == 0 || !std::isfinite(rate)) {
        rate_.reset();
    } else {
        rate_ = rate;
    }
    if (onRatePublished) {
        onRatePublished(rate_);
    }
}

void Tracking::end()
{
    if (!rate_) {
        return;
    }
    rate_.reset();
    if (onRatePublished) {
        onRatePublished(rate_);
    }
}

PlaybackTransportMode Tracking::transportMode(double rate) const
{
    if (rate == 0 || !std::isfinite(rate)) {
        return PlaybackTransportMode::paused();
    }
    // With a limit of 2, 1.5 goes to the engine and -1 or 4 to the logical clock. An empty
    // engineSupports sends every moving rate there.
    if (engineSupports && engineSupports(rate)) {
        return PlaybackTransportMode::primaryClock(rate);
    }
    return PlaybackTransportMode::logicalClock(rate);
}

} // namespace orvan
