/*
 * Sorts the rates commanded by a keyboard adjustment: a real tracking rate goes to
 * onRateSelected_, a rate at rest to onSnapped_ with the position. The only state kept here is
 * heldStepRate_, set when a snap leaves the key down; whether playback is tracking is asked of
 * readRate_ each time. Empty closures are skipped, and a missing position reader counts as 0.
 */
#include "Playback/Transport/Tracking/TrackingInteractionSession.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

// Closer than this to the preferred speed, a commanded rate is ordinary
// playback, not tracking.
constexpr double preferredSpeedTolerance = 0.001;

} // namespace

TrackingInteractionSession::TrackingInteractionSession(std::function<std::optional<double>()> readRate,
    std::function<double()> readPosition, std::function<void(double)> onRateSelected,
    std::function<void(double, bool)> onEnded, std::function<void(double, const KeyboardTrackingSnap&)> onSnapped,
    std::function<void()> onSessionEnded)
    : readRate_(std::move(readRate))
    , readPosition_(std::move(readPosition))
    , onRateSelected_(std::move(onRateSelected))
    , onEnded_(std::move(onEnded))
    , onSnapped_(std::move(onSnapped))
    , onSessionEnded_(std::move(onSessionEnded))
{
}

std::optional<double> TrackingInteractionSession::selectedRate() const
{
    if (auto rate = readRate_ ? readRate_() : std::nullopt) {
        return rate;
    }
    return heldStepRate_;
}

bool TrackingInteractionSession::isTracking() const { return readRate_ && readRate_().has_value(); }

void TrackingInteractionSession::command(double rate, double preferredSpeed, bool keepsHeldAdjustment)
{
    // With a preferred speed of 1.0, a rate of 1.0005 snaps back, while 1.25 and -1.0 are tracked.
    if (rate != 0 && std::fabs(rate - preferredSpeed) >= preferredSpeedTolerance) {
        heldStepRate_.reset();
        if (onRateSelected_) {
            onRateSelected_(rate);
        }
        return;
    }
    // Set before the callbacks, so code they run already sees the held rate, which may be 0.
    heldStepRate_ = keepsHeldAdjustment ? std::optional<double>(rate) : std::nullopt;
    const double position = readPosition_ ? readPosition_() : 0;
    if (onSnapped_) {
        onSnapped_(position,
            rate == 0 ? KeyboardTrackingSnap::paused() : KeyboardTrackingSnap::preferredPlayback(preferredSpeed));
    }
    if (!keepsHeldAdjustment) {
        endSession();
    }
}

void TrackingInteractionSession::end(bool resumePlayback)
{
    // Without a tracking rate there is only a held snap to close, so resumePlayback goes unused
    // and onEnded_ is not called.
    if (!isTracking()) {
        heldKeySessionEnded();
        return;
    }
    const double position = readPosition_ ? readPosition_() : 0;
    heldStepRate_.reset();
    if (onEnded_) {
        onEnded_(position, resumePlayback);
    }
    endSession();
}

void TrackingInteractionSession::heldKeySessionEnded()
{
    // Tests presence, not value: a held rate of 0 from a pause snap still counts.
    if (!heldStepRate_) {
        return;
    }
    heldStepRate_.reset();
    endSession();
}

void TrackingInteractionSession::cancel()
{
    // Unlike heldKeySessionEnded, this reports the end even when no rate was held.
    heldStepRate_.reset();
    endSession();
}

void TrackingInteractionSession::endSession() const
{
    if (onSessionEnded_) {
        onSessionEnded_();
    }
}

} // namespace orvan
