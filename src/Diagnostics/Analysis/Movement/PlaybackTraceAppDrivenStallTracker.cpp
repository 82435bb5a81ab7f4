/*
 * Follows three streams of records: where the movement is heading, what the decoder published, and
 * which frame the main surface draws. Targets and publications only update the latest known state;
 * a main draw opens or continues an episode and is the one place where a stall is judged. The
 * transport generation ties the streams together, so values of another movement are not used as
 * proof. An issue needs an episode that has lasted the timeout, a recent publication and a target
 * of the same generation, and progress past the drawn frame.
 */
#include "Diagnostics/Analysis/Movement/PlaybackTraceAppDrivenStallTracker.hpp"

#include "Diagnostics/Analysis/PlaybackTraceAnalysisBudgets.hpp"
#include "Diagnostics/Analysis/PlaybackTraceAnalysisTolerance.hpp"
#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <cmath>

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;
namespace Budgets = PlaybackTraceAnalysisBudgets;
constexpr double tolerance = PlaybackTraceAnalysisTolerance::position;

namespace {

// Treats NaN and infinity like a missing value, so that the position and rate comparisons further
// down work on real numbers.
std::optional<double> finite(std::optional<double> value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

} // namespace

void PlaybackTraceAppDrivenStallTracker::reset()
{
    latestTarget_.reset();
    latestPublication_.reset();
    episode_.reset();
}

void PlaybackTraceAppDrivenStallTracker::observe(
    const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues)
{
    if (record.name == "navigation.previewTargetAccepted")
        targetAccepted(record);
    else if (record.name == "render.publicationObserved")
        publicationObserved(record);
    else if (record.name == "appDriven.presentationCandidate")
        presentationCandidate(record);
    else if (record.name == "render.draw" && Reading::textEquals(record, "surface", "main"))
        mainDraw(record, issues);
}

void PlaybackTraceAppDrivenStallTracker::acceptTarget(std::uint64_t generation, double position)
{
    latestTarget_ = Target { generation, position };
    // Fills the gap when the episode began before a target of its generation was known; a first
    // target already set stays as the starting point for targetMovedWithRate.
    if (episode_ && episode_->generation == generation && !episode_->firstTarget)
        episode_->firstTarget = position;
}

void PlaybackTraceAppDrivenStallTracker::targetAccepted(const PlaybackTraceRecord& record)
{
    const auto generation = Reading::serial(record, "transportGeneration");
    const auto position = finite(record.requestedPosition);
    if (generation && position)
        acceptTarget(*generation, *position);
}

void PlaybackTraceAppDrivenStallTracker::publicationObserved(const PlaybackTraceRecord& record)
{
    const auto generation = Reading::serial(record, "transportGeneration");
    const auto sampled = finite(Reading::number(record, "sampledTimePos"));
    if (!generation || !sampled)
        return;
    latestPublication_ = Publication { *generation, *sampled, record.publicationSerial, record.monotonicTime };
    // As with the first target, only an episode that still lacks a starting position takes it from
    // this publication.
    if (episode_ && episode_->generation == *generation && !episode_->firstSampledPosition)
        episode_->firstSampledPosition = *sampled;
}

void PlaybackTraceAppDrivenStallTracker::presentationCandidate(const PlaybackTraceRecord& record)
{
    const auto position = finite(record.requestedPosition);
    // A candidate counts as a target only if both match flags are true and its position is finite.
    if (!Reading::isTrue(record, "movementTokenMatches") || !Reading::isTrue(record, "holdOwnerMatches") || !position)
        return;
    // Older recordings carry no generation on the candidate; the publication
    // it presents still ties it to a movement.
    auto generation = Reading::serial(record, "transportGeneration");
    if (!generation && latestPublication_ && latestPublication_->serial == record.publicationSerial)
        generation = latestPublication_->generation;
    if (generation)
        acceptTarget(*generation, *position);
}

void PlaybackTraceAppDrivenStallTracker::beginEpisodeIfChanged(
    const PlaybackTraceRecord& record, std::uint64_t generation, double rate, std::uint64_t serial)
{
    // A change of generation, rate or drawn frame starts a new episode, which restarts the clock
    // and allows a new report. Repeated draws of the same frame keep the old start time; that is
    // how the stall's length is measured.
    if (episode_ && episode_->generation == generation && episode_->rate == rate && episode_->drawnSerial == serial)
        return;
    Episode episode { .generation = generation, .rate = rate, .drawnSerial = serial, .startTime = record.monotonicTime };
    episode.drawnSampledPosition = finite(Reading::number(record, "drawnSerialSampledTimePos"));
    // Starting values are taken over only from the same generation; otherwise they stay empty
    // until a later record supplies them.
    if (latestPublication_ && latestPublication_->generation == generation)
        episode.firstSampledPosition = latestPublication_->sampledPosition;
    if (latestTarget_ && latestTarget_->generation == generation)
        episode.firstTarget = latestTarget_->position;
    episode_ = episode;
}

void PlaybackTraceAppDrivenStallTracker::mainDraw(
    const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues)
{
    const auto generation = Reading::serial(record, "transportGeneration");
    const auto rate = finite(Reading::number(record, "requestedRate"));
    const auto serial = Reading::serial(record, "drawnSerial");
    // A draw that is not app-driven, lacks a generation or serial, or has no usable nonzero rate
    // ends the episode, so time before it does not count toward a later stall.
    if (!Reading::textEquals(record, "presentationOwner", "appDriven") || !generation || !rate || *rate == 0
        || !serial) {
        episode_.reset();
        return;
    }
    beginEpisodeIfChanged(record, *generation, *rate, *serial);

    Episode& episode = *episode_;
    const double now = record.monotonicTime;
    const auto timeout = Budgets::videoProgressTimeout();
    // One report per episode. The returns below leave reported unset, so a later draw of the same
    // episode can still raise the issue once the proof is complete.
    if (episode.reported || !Budgets::reaches(now - episode.startTime, timeout))
        return;
    if (!latestTarget_ || latestTarget_->generation != *generation)
        return;
    // An old publication does not show that the decoder is still moving; it must lie within the
    // timeout before this draw.
    if (!latestPublication_ || latestPublication_->generation != *generation
        || !Budgets::isWithin(now - latestPublication_->time, timeout))
        return;
    // The drawn frame's own position is preferred, since it says directly what the screen shows.
    const auto reference = episode.drawnSampledPosition ? episode.drawnSampledPosition : episode.firstSampledPosition;
    if (!reference || !isProgressing(*reference))
        return;
    // Without the drawn frame's own position the reference is only the first
    // publication seen in the episode, a weaker proof: the target must also
    // have moved the rate's way meanwhile.
    if (!episode.drawnSampledPosition && !targetMovedWithRate())
        return;

    issues.push_back({ "app-driven-video-stalled", record.sequence,
        "Main surface kept frame " + PlaybackTraceNumberText::decimal(*serial) + " while decoding progressing video at "
            + PlaybackTraceNumberText::decimal(latestPublication_->sampledPosition) + " toward "
            + PlaybackTraceNumberText::decimal(latestTarget_->position) + "." });
    episode.reported = true;
}

// The published position must be beyond the reference in the direction of the rate, but not past
// the target, with the tolerance applied at both ends. At rate 1 with reference 10 and target 11,
// a publication at 10.5 is progress, while 10 and 11.5 are not. At rate -1 with reference 10 and
// target 9, 9.5 is progress.
bool PlaybackTraceAppDrivenStallTracker::isProgressing(double reference) const
{
    const double published = latestPublication_->sampledPosition;
    const double target = latestTarget_->position;
    if (episode_->rate > 0)
        return reference + tolerance < published && published <= target + tolerance;
    return target - tolerance <= published && published < reference - tolerance;
}

// Compares strictly and without tolerance; an episode that never learned a first target gives no
// proof.
bool PlaybackTraceAppDrivenStallTracker::targetMovedWithRate() const
{
    const auto& first = episode_->firstTarget;
    if (!first)
        return false;
    const double target = latestTarget_->position;
    return episode_->rate > 0 ? *first < target : target < *first;
}

} // namespace orvan
