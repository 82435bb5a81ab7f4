/*
 * Moves a playback's tracking rate along a ladder of signed speeds, or sets one rate directly. A
 * step takes the source's current rate, finds the neighbouring rung or a starting rate, and
 * classifies the result as a pause, ordinary playback or tracking. The ladder functions only
 * compute values; changeTracking and selectTrackingRate act on the source, and both prepare it
 * before they apply a selection.
 */
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvan::PlaybackOperations {

namespace {

bool isNear(double a, double b) { return std::abs(a - b) < rateTolerance; }

// The positive side of the ladder. The document's order stands when the
// preferred speed is already a rung; otherwise the preferred speed joins and
// the side is sorted. A value that is not a number has no place in an order
// (and would leave the sort undefined), so it never enters a sorted side.
std::vector<double> positiveRungs(const std::vector<double>& trackingSpeeds, double preferredSpeed)
{
    const bool preferredIsRung = std::ranges::any_of(trackingSpeeds,
        [preferredSpeed](double speed) { return isNear(speed, preferredSpeed); });
    if (preferredIsRung) {
        return trackingSpeeds;
    }
    std::vector<double> rungs;
    for (const double speed : trackingSpeeds) {
        if (!std::isnan(speed)) {
            rungs.push_back(speed);
        }
    }
    if (std::isfinite(preferredSpeed)) {
        rungs.push_back(preferredSpeed);
    }
    std::ranges::sort(rungs);
    return rungs;
}

// Where a ladder step starts when the current rate is on no rung.
std::optional<double> rateOffTheLadder(const std::vector<double>& ladder, const std::vector<double>& trackingSpeeds,
    int direction, double preferredSpeed, bool paused)
{
    if (trackingSpeeds.empty()) {
        return std::nullopt;
    }
    if (paused) {
        // With tracking speeds 2, 4, 8, a paused playback starts at 2 going forward and at -2
        // going backward.
        return direction >= 0 ? trackingSpeeds.front() : -trackingSpeeds.front();
    }
    if (direction < 0) {
        // Overwriting on each hit leaves the last rung below the preferred speed, which is the
        // highest one on an ascending ladder. With tracking speeds 2, 4, 8 and a preferred speed
        // of 1, that is 0, which selectionFor turns into a pause.
        double slower = 0;
        for (const double rung : ladder) {
            if (rung < preferredSpeed - rateTolerance) {
                slower = rung;
            }
        }
        return slower;
    }
    for (const double rung : ladder) {
        if (rung > preferredSpeed + rateTolerance) {
            return rung;
        }
    }
    // Nothing lies above the preferred speed, so the step stays on the last rung. The ladder holds
    // at least the 0, so it has a last element.
    return ladder.back();
}

std::optional<double> rateOnTheLadder(const std::vector<double>& ladder, double current, int direction)
{
    const auto rung = std::ranges::find_if(ladder, [current](double value) { return isNear(value, current); });
    if (rung == ladder.end()) {
        return std::nullopt;
    }
    const auto last = static_cast<std::int64_t>(ladder.size()) - 1;
    // Clamping holds a step at either end: on the ladder -2, -1, 0, 1, 2, a rate of 2 stepped
    // forward stays 2. The sum is signed because a step back from index 0 gives -1, which an
    // unsigned index would wrap.
    const std::int64_t index = std::clamp(static_cast<std::int64_t>(rung - ladder.begin()) + direction,
        std::int64_t { 0 }, last);
    return ladder[static_cast<std::size_t>(index)];
}

TrackingOperationSelection selectionFor(double rate, double preferredSpeed)
{
    // Tested before the preferred speed, so a rate near 0 pauses even if the preferred speed is
    // near 0 too. The next test compares signed values: with a preferred speed of 1, a rate of -1
    // is tracked.
    if (std::abs(rate) < rateTolerance) {
        return TrackingOperationSelection::pause();
    }
    if (isNear(rate, preferredSpeed)) {
        return TrackingOperationSelection::playAtPreferredSpeed();
    }
    return TrackingOperationSelection::track(rate);
}

// Tracking needs media whose duration is known.
bool passesTrackingGuard(const PlaybackOperationSource& source, const PlaybackTransportControlling* playback)
{
    if (!playback) {
        return false;
    }
    const PlaybackState state = playback->state();
    // A duration that is not a number fails this comparison too.
    return state.hasMedia() && state.duration > 0 && !source.isExportingFrame();
}

void changeTracking(PlaybackOperationSource& source, int direction)
{
    const auto playback = source.playback();
    if (!passesTrackingGuard(source, playback.get())) {
        return;
    }
    const auto rate = nextTrackingRate(source.currentTrackingRate(), direction, playback->preferredSpeed(),
        playback->userFacingPlaybackState() == UserFacingPlaybackState::paused);
    if (!rate) {
        return;
    }
    // Reached only once a rate has been found, so a refused step leaves the source unprepared.
    source.prepareForPlaybackOperation();
    source.applyTrackingSelection(selectionFor(*rate, playback->preferredSpeed()));
}

} // namespace

std::vector<double> trackingLadder(const std::vector<double>& trackingSpeeds, double preferredSpeed)
{
    const std::vector<double> positive = positiveRungs(trackingSpeeds, preferredSpeed);
    std::vector<double> ladder;
    ladder.reserve(positive.size() * 2 + 1);
    // Negating in reverse order mirrors the positive side around 0: 1, 2, 4 becomes -4, -2, -1, 0,
    // 1, 2, 4.
    for (auto rung = positive.rbegin(); rung != positive.rend(); ++rung) {
        ladder.push_back(-*rung);
    }
    ladder.push_back(0);
    ladder.insert(ladder.end(), positive.begin(), positive.end());
    return ladder;
}

std::optional<double> nextTrackingRate(std::optional<double> current, int direction, double preferredSpeed,
    bool paused, const std::vector<double>& trackingSpeeds)
{
    const std::vector<double> ladder = trackingLadder(trackingSpeeds, preferredSpeed);
    std::optional<double> next;
    if (current) {
        next = rateOnTheLadder(ladder, *current, direction);
    }
    // Covers both a missing current rate and one that is on no rung.
    if (!next) {
        next = rateOffTheLadder(ladder, trackingSpeeds, direction, preferredSpeed, paused);
    }
    // A rate that is not finite would reach the engine as a speed; the
    // policy's lists are not range-checked, so refuse it here.
    if (next && !std::isfinite(*next)) {
        return std::nullopt;
    }
    return next;
}

std::optional<double> nextTrackingRate(std::optional<double> current, int direction, double preferredSpeed,
    bool paused)
{
    const auto speeds = AppPolicy::Playback::Tracking::speeds();
    return nextTrackingRate(current, direction, preferredSpeed, paused, speeds.values());
}

void trackFasterOrForward(PlaybackOperationSource& source) { changeTracking(source, 1); }

void trackSlowerOrBackward(PlaybackOperationSource& source) { changeTracking(source, -1); }

void selectTrackingRate(double rate, PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    // A rate such as 0.0005 is refused here, where a ladder step would have made it a pause. A
    // rate equal to the preferred speed is still tracked, because selectionFor is not consulted.
    if (!passesTrackingGuard(source, playback.get()) || !std::isfinite(rate) || !(std::abs(rate) >= rateTolerance)) {
        return;
    }
    source.prepareForPlaybackOperation();
    source.applyTrackingSelection(TrackingOperationSelection::track(rate));
}

} // namespace orvan::PlaybackOperations
