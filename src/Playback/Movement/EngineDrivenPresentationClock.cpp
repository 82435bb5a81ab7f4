#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <cstddef>

namespace orvan {

namespace {

// How long after the last advance (beyond one frame) the engine counts as
// still moving: one observation interval plus sampling slack.
constexpr double stallAllowance = 0.12;
// Shortest span over which the engine's progress is judged, and shortest
// horizon over which the display closes in on the engine.
constexpr double minimumJudgementSpan = 0.2;
// Positions closer than this count as the same.
constexpr double samePositionTolerance = 1e-9;

double frameInterval(std::optional<double> framesPerSecond)
{
    if (!framesPerSecond || !std::isfinite(*framesPerSecond) || !(*framesPerSecond > 0)) {
        return 0;
    }
    const double interval = 1 / *framesPerSecond;
    return std::isfinite(interval) ? interval : 0;
}

double larger(double a, double b) { return b > a ? b : a; }

using Snapshot = EngineDrivenPresentationClock::Snapshot;
using Phase = EngineDrivenPresentationClock::Phase;

// One accepted engine sample and what follows from it.
struct Sample {
    double position;
    double rate;
    double at;
    double frame; // frame interval, 0 when unknown
    double presentedAt; // when the display takes the sample up
    double extrapolated; // the engine's position at that moment
    double deadline; // when the projection stops without a further advance
};

// The sample is shown from the moment it was delivered, never before the
// sample itself or the display's current base.
double presentationTime(const Snapshot& old, double at, std::optional<double> deliveredAt)
{
    double result = at;
    if (deliveredAt && std::isfinite(*deliveredAt) && *deliveredAt > result) {
        result = *deliveredAt;
    }
    if (old.baseTime() > result) {
        result = old.baseTime();
    }
    return result;
}

// A healthy clock falls ill when the engine stalls, lags over the window or
// is overtaken after a rate drop; an ill one recovers when the engine moves
// again, and not while it is still below what was drawn.
bool nextHealth(const Snapshot& old, const Sample& sample, bool advanced, bool lagging, bool runsAhead)
{
    switch (old.phase) {
    case Phase::healthy:
        return sample.deadline >= sample.at && !lagging && !runsAhead;
    case Phase::unhealthy:
        return advanced
            && (!old.minimumPosition || *old.minimumPosition <= sample.position + samePositionTolerance);
    case Phase::awaitingMovement:
        return advanced;
    case Phase::paused:
        return false;
    }
    return false;
}

// Where a display that stays healthy goes on from, so that it moves without
// a jump; absent when the engine jumped ahead by more than a stall's worth of
// movement and the display must re-anchor.
std::optional<double> continuedDisplay(const Snapshot& old, const Sample& sample, double displayed)
{
    const double drift = (sample.position - old.position) - (sample.at - old.observedAt) * sample.rate;
    if (!(drift <= (sample.frame / sample.rate + stallAllowance) * sample.rate)) {
        return std::nullopt;
    }
    const double oldDeadline = old.effectiveDeadline();
    const double atOldDeadline = old.projectedPosition(oldDeadline, sample.rate);
    const bool continues = oldDeadline >= sample.at && sample.presentedAt <= sample.deadline
        && (!old.minimumPosition || atOldDeadline > *old.minimumPosition);
    return continues ? old.continuingPosition(sample.presentedAt, sample.rate) : displayed;
}

// One target lag behind the engine, never below what was drawn.
double reanchoredDisplay(const Snapshot& old, const Sample& sample, double targetLag)
{
    const double floor = old.minimumPosition.value_or(0);
    const double target = targetLag >= 0 ? sample.extrapolated - targetLag : sample.extrapolated;
    return larger(target, floor);
}

} // namespace

// ---- Static formulas

double EngineDrivenPresentationClock::targetLag(double duration, double timelineWidthInPixels)
{
    if (!std::isfinite(duration) || !(duration > 0)) {
        return 0;
    }
    const double maximum = AppPolicy::Playback::enginePresentationMaximumLag();
    if (!std::isfinite(timelineWidthInPixels) || !(timelineWidthInPixels > 0)) {
        return maximum;
    }
    const double perPixel = duration / timelineWidthInPixels;
    return perPixel < maximum ? perPixel : maximum;
}

double EngineDrivenPresentationClock::correctedRate(double engineRate, double enginePosition,
    double displayedPosition, double targetLag)
{
    if (engineRate == 0 || !std::isfinite(engineRate)) {
        return 0;
    }
    const double sign = engineRate > 0 ? 1.0 : -1.0;
    const double magnitude = std::fabs(engineRate);
    // An unusable lag (negative, not a number, infinite) means no lag at all.
    const double lag = std::isfinite(targetLag) && targetLag >= 0 ? targetLag : 0;
    const double error = sign * (enginePosition - displayedPosition) - lag;
    const double horizon = larger(lag / magnitude, minimumJudgementSpan);
    const double limit = AppPolicy::Playback::enginePresentationMaximumCorrectionFraction() * magnitude;
    double correction = error / horizon;
    if (std::isnan(correction)) {
        correction = 0;
    } else if (correction > limit) {
        correction = limit;
    } else if (correction < -limit) {
        correction = -limit;
    }
    return engineRate + sign * correction;
}

// ---- Mutations

void EngineDrivenPresentationClock::confirm(double position, double at, bool rateIsConfirmed,
    std::optional<double> rate, std::optional<double> framesPerSecond,
    double targetLag)
{
    // A snapshot at a time that is not a number would refuse every later
    // sample, since none could be later than it.
    if (!std::isfinite(position) || !std::isfinite(at)) {
        return;
    }
    lastAdvance_ = Advance { position, at };
    progressWindow_.clear();
    std::optional<double> animationRate;
    double speed = 1.0;
    if (rate) {
        progressWindow_.push_back({ position, at, *rate });
        animationRate = correctedRate(*rate, position, position, targetLag);
        // A rate of 0 or one that is not finite gives no usable frame span.
        const double magnitude = std::fabs(*rate);
        if (std::isfinite(magnitude) && magnitude > 0) {
            speed = magnitude;
        }
    }
    snapshot_ = Snapshot {
        .position = position,
        .observedAt = at,
        .phase = rateIsConfirmed ? Phase::healthy : Phase::awaitingMovement,
        .animationRate = animationRate,
        .predictionDeadline = at + frameInterval(framesPerSecond) / speed + stallAllowance,
    };
}

bool EngineDrivenPresentationClock::accepts(double position, double rate, double at, bool rateIsConfirmed) const
{
    return snapshot_ && snapshot_->phase != Phase::paused && std::isfinite(position) && std::isfinite(rate)
        && rate > 0 && std::isfinite(at) && at > snapshot_->observedAt && rateIsConfirmed;
}

bool EngineDrivenPresentationClock::recordAdvance(double position, double at)
{
    if (lastAdvance_ && !(position > lastAdvance_->position + samePositionTolerance)) {
        return false;
    }
    lastAdvance_ = Advance { position, at };
    return true;
}

bool EngineDrivenPresentationClock::updateWindow(double position, double rate, double at, double frameInterval)
{
    if (!progressWindow_.empty() && progressWindow_.back().rate != rate) {
        progressWindow_.clear();
    }
    progressWindow_.push_back({ position, at, rate });
    const double span = larger(2 * frameInterval / rate, minimumJudgementSpan);
    while (progressWindow_.size() >= 3 && progressWindow_[1].time <= at - span) {
        progressWindow_.erase(progressWindow_.begin());
    }
    const ProgressObservation& first = progressWindow_.front();
    const double covered = at - first.time;
    const double slack = AppPolicy::Playback::enginePresentationSamplingSlack();
    return covered >= span && (position - first.position) + frameInterval + slack * rate < covered * rate;
}

void EngineDrivenPresentationClock::observe(double position, double rate, double at, bool rateIsConfirmed,
    std::optional<double> framesPerSecond, double targetLag,
    std::optional<double> deliveredAt)
{
    if (!accepts(position, rate, at, rateIsConfirmed)) {
        return;
    }
    const Snapshot old = *snapshot_;
    const double frame = frameInterval(framesPerSecond);
    const bool advanced = recordAdvance(position, at);
    const double presentedAt = presentationTime(old, at, deliveredAt);
    const Sample sample {
        .position = position,
        .rate = rate,
        .at = at,
        .frame = frame,
        .presentedAt = presentedAt,
        .extrapolated = position + (presentedAt - at) * rate,
        .deadline = lastAdvance_->time + frame / rate + stallAllowance,
    };
    const double displayed = old.projectedPosition(presentedAt, rate);

    const std::size_t previousCount = progressWindow_.size();
    const double previousRate = progressWindow_.empty() ? 0 : progressWindow_.back().rate;
    const bool lagging = updateWindow(position, rate, at, frame);
    // After a rate drop the display may be ahead of the slower engine.
    const double slack = AppPolicy::Playback::enginePresentationSamplingSlack();
    const bool runsAhead = previousCount > 0 && previousRate > rate
        && displayed - sample.extrapolated > slack * rate + frame;

    const bool healthy = nextHealth(old, sample, advanced, lagging, runsAhead);
    if (old.phase != Phase::healthy && healthy) {
        progressWindow_.assign(1, ProgressObservation { position, at, rate });
    }
    std::optional<double> animationPosition;
    if (old.phase == Phase::healthy && healthy) {
        animationPosition = continuedDisplay(old, sample, displayed);
    }
    if (!animationPosition) {
        animationPosition = reanchoredDisplay(old, sample, targetLag);
    }
    snapshot_ = Snapshot {
        .position = position,
        .observedAt = at,
        .phase = healthy ? Phase::healthy : Phase::unhealthy,
        .minimumPosition = old.minimumPosition,
        .animationPosition = animationPosition,
        .animationRate = correctedRate(rate, sample.extrapolated, *animationPosition, targetLag),
        .predictionDeadline = sample.deadline,
        .animationObservedAt = presentedAt,
    };
}

void EngineDrivenPresentationClock::retarget(double rate, double at, double targetLag)
{
    if (!snapshot_ || snapshot_->phase != Phase::healthy || !std::isfinite(rate) || !(rate > 0)) {
        return;
    }
    Snapshot& snapshot = *snapshot_;
    if (!(snapshot.baseTime() <= at) || !(at <= snapshot.effectiveDeadline())) {
        return;
    }
    double displayed = snapshot.projectedPosition(at, rate);
    if (snapshot.minimumPosition && *snapshot.minimumPosition > displayed) {
        displayed = *snapshot.minimumPosition;
    }
    const double engine = snapshot.position + (at - snapshot.observedAt) * rate;
    snapshot.animationPosition = displayed;
    snapshot.animationRate = correctedRate(rate, engine, displayed, targetLag);
    snapshot.animationObservedAt = at;
}

void EngineDrivenPresentationClock::presented(double position)
{
    if (!snapshot_ || !std::isfinite(position)) {
        return;
    }
    const auto& floor = snapshot_->minimumPosition;
    if (!floor || position > *floor) {
        snapshot_->minimumPosition = position;
    }
}

void EngineDrivenPresentationClock::reset()
{
    snapshot_.reset();
    lastAdvance_.reset();
    progressWindow_.clear();
}

} // namespace orvan
