/*
 * Drawn samples, filtered by their source, can only raise a high-water mark, and settled engine
 * positions are then compared with it. The constructor and observe feed the mark; both
 * correctiveTarget overloads can end in correct, which bounds the target and stores it in the
 * phase. Each later target builds on the stored one, so asking twice about the same settlement
 * pushes the target further.
 */
#include "Playback/Movement/ForwardPauseProtection.hpp"

#include <cmath>

namespace orvan {

namespace {

// Within this of the furthest drawn position a pause has not rolled back.
constexpr double rollbackTolerance = 0.001;

// A sample drawn from a moving clock (the engine's, or a settling pause's)
// of the media session, at a positive rate.
bool isMovingSampleOf(const PresentedPlayheadSample& sample, const MediaSessionID& mediaSessionID)
{
    const auto token = sample.source.token();
    const auto rate = sample.source.engineRate();
    return token && rate && token->mediaSessionID() == mediaSessionID && *rate > 0;
}

} // namespace

ForwardPauseProtection::ForwardPauseProtection(const PauseOperationIdentity& identity,
    const std::optional<PresentedPlayheadSample>& initialDisplay)
    : identity_(identity)
{
    if (initialDisplay && std::isfinite(initialDisplay->position)
        && isMovingSampleOf(*initialDisplay, identity.transport.mediaSessionID())) {
        furthestDisplayed_ = initialDisplay->position;
    }
}

void ForwardPauseProtection::observe(const PresentedPlayheadSample& sample)
{
    if (!std::isfinite(sample.position)) {
        return;
    }
    // Pause samples are decided here and never reach the clock test below, so those of another
    // pause cannot raise the mark.
    if (const auto pause = sample.source.pauseIdentity()) {
        if (*pause == identity_) {
            raiseFurthestDisplayed(sample.position);
        }
        return;
    }
    // For a pause at transport generation 8 only clock samples of generation 7 count; older runs
    // of the same session are ignored.
    const auto* clock = sample.source.as<PlaybackPlayheadSource::PrimaryClock>();
    if (clock && clock->rate > 0 && clock->token.mediaSessionID() == identity_.transport.mediaSessionID()
        && clock->token.generation().rawValue() + 1 == identity_.transport.generation().rawValue()) {
        raiseFurthestDisplayed(sample.position);
    }
}

void ForwardPauseProtection::raiseFurthestDisplayed(double position)
{
    if (!furthestDisplayed_ || position > *furthestDisplayed_) {
        furthestDisplayed_ = position;
    }
}

std::optional<double> ForwardPauseProtection::correctiveTarget(double position, double duration)
{
    if (!furthestDisplayed_ || !std::isfinite(position)) {
        return std::nullopt;
    }
    const double furthest = *furthestDisplayed_;
    if (!(position < furthest && furthest - position > rollbackTolerance)) {
        return std::nullopt;
    }
    double target = furthest;
    // With the furthest at 10.0, a settlement at 9.95 first gets 10.0. If the engine then settles
    // at 9.98, it fell 0.02 short and the next target is 10.02. The minimum step keeps the target
    // moving when the shortfall is tiny or negative.
    if (const auto* correcting = std::get_if<Correcting>(&phase_)) {
        const double shortfall = correcting->target - position;
        const double step = shortfall > rollbackTolerance ? shortfall : rollbackTolerance;
        const double extrapolated = correcting->target + step;
        target = extrapolated > furthest ? extrapolated : furthest;
    }
    return correct(position, target, duration);
}

std::optional<double> ForwardPauseProtection::correctiveTarget(double position, double duration, const Shown& shown)
{
    if (!std::isfinite(position)) {
        return std::nullopt;
    }
    if (shown.picture && std::isfinite(*shown.picture)) {
        const double picture = *shown.picture;
        if (std::fabs(picture - position) <= rollbackTolerance) {
            return std::nullopt;
        }
        if (picture < position) {
            return correct(position, picture, duration);
        }
        // A picture time past the engine's may have been read after the
        // engine had moved on from the picture: the playhead decides.
    }
    const bool interval = std::isfinite(shown.frameInterval) && shown.frameInterval > 0;
    // A settlement at 10.00 with a 0.04 interval accepts a playhead drawn at 10.03, but not one at
    // 10.05, which lies in a later frame.
    if (interval && furthestDisplayed_ && *furthestDisplayed_ >= position
        && *furthestDisplayed_ < position + shown.frameInterval) {
        return std::nullopt;
    }
    return correctiveTarget(position, duration);
}

double ForwardPauseProtection::correct(double position, double target, double duration)
{
    const auto* correcting = std::get_if<Correcting>(&phase_);
    const double initialEnginePosition = correcting ? correcting->initialEnginePosition : position;
    if (target < 0) {
        target = 0;
    }
    if (duration > 0 && target > duration) {
        target = duration;
    }
    // The bounded target is stored, so the next shortfall is measured from the position actually
    // issued.
    phase_ = Correcting { initialEnginePosition, target };
    return target;
}

} // namespace orvan
