/*
 * Times one transition at a time from the observations reported to it and, when a failure phase or
 * a lack of progress outlasts a delay, runs the recovery the observation carries. observe()
 * decides whether a report continues the watched phase, enters a new one or replaces the
 * transition; the last two restart the timers through watch(). audit() measures against those
 * timers, so it has to be called repeatedly for a timeout to be noticed. A recovery empties the
 * watched slot first, and observations made while it runs are dropped.
 */
#include "Playback/Transport/Session/PlaybackTransitionLifecycle.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <string>
#include <utility>
#include <vector>

namespace orvan {

namespace {

std::string joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const auto& part : texts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

// An observation without this callback counts as having no capable producers, so audit() reports
// it.
bool producersRemainCapable(const PlaybackTransitionObservation& observation)
{
    return observation.producersRemainCapable && observation.producersRemainCapable();
}

std::string transitionName(const PlaybackTransitionObservation& observation)
{
    return std::string(rawValue(observation.owner)) + "#" + std::to_string(observation.identity);
}

} // namespace

PlaybackTransitionLifecycle::PlaybackTransitionLifecycle(const Clock& clock)
    : clock_(clock)
{
}

// Starts both timers at the same moment and clears the progress mark and the missing-producer
// flag, which is what limits that report to once per phase.
void PlaybackTransitionLifecycle::watch(Observation observation)
{
    const double now = clock_.now();
    active_ = Active { std::move(observation), now, false, std::nullopt, now };
}

// Needs a watched transition. Marks are compared only for being different, not for growing. The
// first call after watch() finds no stored mark and so counts as progress: with mark 5 at times
// 10, 11 and 13 the results are 0, 1 and 3.
std::optional<double> PlaybackTransitionLifecycle::stalledFor()
{
    const auto& progress = active_->observation.progress;
    if (!progress) {
        return std::nullopt;
    }
    const std::uint64_t mark = progress();
    const double now = clock_.now();
    if (active_->progress != mark) {
        active_->progress = mark;
        active_->progressedAt = now;
    }
    return now - active_->progressedAt;
}

void PlaybackTransitionLifecycle::observe(std::optional<Observation> observation)
{
    if (isRecovering_) {
        return;
    }
    if (!observation) {
        active_.reset();
        lastSupersession_.reset();
        return;
    }
    if (!active_) {
        lastSupersession_.reset();
        watch(std::move(*observation));
        return;
    }
    const Observation& watched = active_->observation;
    if (watched.identity == observation->identity && watched.owner == observation->owner) {
        if (watched.phase == observation->phase) {
            // Takes over the newest callbacks while the phase start, progress mark and report flag
            // stay as they are; going through watch() here would restart the timers on every poll.
            active_->observation = std::move(*observation);
            return;
        }
        const std::string previous(watched.phase.description());
        // Recorded before watch(), which moves the new observation away and overwrites the one it
        // is compared with. lastSupersession_ is left alone, since a new phase still belongs to
        // the same transition.
        PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "transition.phaseChanged", [&] {
            return PlaybackTraceEvent {
                .generationID = observation->identity,
                .payload = { { "previous", previous },
                    { "current", observation->phase.description() },
                    { "owner", rawValue(observation->owner) } },
            };
        });
        watch(std::move(*observation));
        return;
    }
    // Built before watch() because watched refers into active_. The text has the form owner#4
    // superseded by owner#5, and it survives later phase changes of the new transition.
    lastSupersession_ = transitionName(watched) + " superseded by " + transitionName(*observation);
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "transition.superseded", [&] {
        return PlaybackTraceEvent {
            .generationID = watched.identity,
            .payload = { { "supersededByGeneration", observation->identity },
                { "supersededByOwner", rawValue(observation->owner) } },
        };
    });
    watch(std::move(*observation));
}

void PlaybackTransitionLifecycle::audit(double failureRetryDelay)
{
    if (!active_) {
        return;
    }
    const double age = clock_.now() - active_->phaseBeganAt;
    // This only reports; the checks below still run and may end the transition in the same audit.
    if (!producersRemainCapable(active_->observation) && !active_->reportedMissingProducer) {
        recordFailure("invariant.transitionHasNoProducer", *active_, age);
        active_->reportedMissingProducer = true;
    }
    const PlaybackTransitionPhase phase = active_->observation.phase;
    // The delay is inclusive and counts from the start of the phase: with a delay of 2, a failure
    // phase begun at 10 is retried by the first audit at 12 or later.
    if (phase.requiresFailureRetry() && age >= failureRetryDelay) {
        recover(phase.kind() == PlaybackTransitionPhase::Kind::failedFinalPreviewSettlement
                ? "transition.failedFinalTargetRetry"
                : "transition.failedPositionCommandRetry",
            age);
        return;
    }
    // Nothing else would ever end a transition whose producers answer no
    // more while they still seem capable: a frame step whose engine stays
    // put.
    if (const auto stalled = stalledFor(); stalled && *stalled >= failureRetryDelay) {
        recover("transition.progressStalled", *stalled);
    }
}

void PlaybackTransitionLifecycle::recover(std::string_view failure, double age)
{
    // Traced first, while active_ still holds the details.
    recordFailure(failure, *active_, age);
    // Forgotten before the recovery runs, so a recovery that fails again is
    // timed from zero.
    const std::function<void()> recovery = std::move(active_->observation.recover);
    // The callback has been moved into a local, so emptying active_ does not destroy the function
    // about to run.
    active_.reset();
    isRecovering_ = true;
    if (recovery) {
        recovery();
    }
    isRecovering_ = false;
}

std::optional<PlaybackTransitionDiagnostics> PlaybackTransitionLifecycle::diagnostics() const
{
    if (!active_) {
        return std::nullopt;
    }
    const Observation& observation = active_->observation;
    const double age = clock_.now() - active_->phaseBeganAt;
    return PlaybackTransitionDiagnostics {
        .identity = observation.identity,
        .source = observation.source.description(),
        .destination = observation.destination.description(),
        .phase = std::string(observation.phase.description()),
        .owner = std::string(rawValue(observation.owner)),
        .waitingFor = observation.phase.waitingFor(),
        .producers = observation.phase.producers(),
        .supersededBy = lastSupersession_,
        .phaseAge = age >= 0 ? age : 0, // also 0 for a result that is not a number
        .producersRemainCapable = producersRemainCapable(observation),
    };
}

// The age is written as given, without the floor at 0 that diagnostics() applies. For a stall it
// is the time without progress, not the time spent in the phase.
void PlaybackTransitionLifecycle::recordFailure(std::string_view name, const Active& active, double age) const
{
    const Observation& observation = active.observation;
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, name, [&] {
        return PlaybackTraceEvent {
            .generationID = observation.identity,
            .payload = {
                { "source", observation.source.description() },
                { "destination", observation.destination.description() },
                { "phase", observation.phase.description() },
                { "owner", rawValue(observation.owner) },
                { "waitingFor", joined(observation.phase.waitingFor()) },
                { "producers", joined(observation.phase.producers()) },
                { "producersRemainCapable", producersRemainCapable(observation) },
                { "phaseAge", age },
                { "supersededBy",
                    lastSupersession_ ? PlaybackTraceValue(*lastSupersession_) : PlaybackTraceValue::null() },
            },
        };
    });
}

} // namespace orvan
