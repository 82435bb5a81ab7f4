// The scenario's actions, carried out through the host as a user would with
// keys, the scrubber and the menus, so the trace records the paths that real
// use takes.

#include "Diagnostics/Automation/Coordinator/AutomatedPlaybackDiagnosticsCoordinator.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvan {

namespace {

using Direction = AutomatedPlaybackDiagnosticDirection;

// Within the media; a NaN counts as the start.
double clampedTarget(double target, double duration)
{
    if (!(target > 0))
        return 0;
    // With a duration of 120, a target of 130 becomes 120; with a duration of 0 every positive
    // target becomes 0.
    return target < duration ? target : duration;
}

// Equal positions have no direction, as when a target is clamped to the end where the movement
// already stands.
std::optional<OrderedFramePresentation::Direction> travel(double from, double to)
{
    if (to > from)
        return OrderedFramePresentation::Direction::forward;
    if (to < from)
        return OrderedFramePresentation::Direction::backward;
    return std::nullopt;
}

// Keeps the update counts usable as divisors: the callers divide the milliseconds, the index and
// the progress by them.
std::int64_t atLeastOne(std::int64_t updates) { return updates > 1 ? updates : 1; }

} // namespace

// Closes the interaction however the action ended, then completes: true
// unless the action was cut short or the run cancelled.
Continuation<bool> AutomatedPlaybackDiagnosticsCoordinator::closingInteraction(const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    return Continuation<bool>(
        weakly([cancellation, completion](AutomatedPlaybackDiagnosticsCoordinator& self, bool completed) {
            // The interaction is closed before completion resumes, because resuming can start the
            // next action within the same call.
            self.finishInteraction();
            completion.resume(completed && !cancellation.isCancelled());
        }));
}

void AutomatedPlaybackDiagnosticsCoordinator::endTracking(bool resumePlayback)
{
    // Makes the call harmless when nothing is tracked, so actions can end tracking without asking
    // first.
    if (!trackingIsActive_)
        return;
    trackingIsActive_ = false;
    if (const auto host = host_.lock())
        host->automatedEndTracking(resumePlayback);
}

// Carries out one action and answers through completion, at once for simple commands and after the
// last update or pause for timed ones. The strong host reference taken here lasts for the whole
// call, which is why reset, scrub, scrubPath and navigate use the host without a null check.
// Whatever runs after a pause has no such guarantee and must look at host_ again.
void AutomatedPlaybackDiagnosticsCoordinator::perform(const Action& action, const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    const auto host = host_.lock();
    if (!host) {
        completion.resume(false);
        return;
    }
    std::visit(
        [&](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Action::Reset>) {
                reset(value, cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::Wait>) {
                sleep(value.milliseconds, cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::Play>) {
                // Tracking has to end before the normal speed is chosen and playback started. The
                // action completes once the commands are given, without waiting for playback to
                // move.
                endTracking(true);
                host->automatedSelectNormalSpeed(value.speed);
                host->automatedPlay();
                completion.resume(true);
            } else if constexpr (std::is_same_v<Case, Action::Step>) {
                prepareForFrameMovement();
                host->automatedStep(value.direction);
                completion.resume(true);
            } else if constexpr (std::is_same_v<Case, Action::StepRepeated>) {
                // The first step is sent at once and no pause follows the last: 3 steps at 100 ms
                // go out at about 0, 100 and 200 ms, and the action completes with the third.
                repeatSteps(
                    value.count, value.intervalMilliseconds,
                    [direction = value.direction](std::int64_t) { return direction; }, cancellation,
                    std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::AlternatingSteps>) {
                // Even indexes go forward and odd ones backward, so a count of 4 gives forward,
                // backward, forward, backward and an even count sends as many steps each way.
                repeatSteps(
                    value.count, value.intervalMilliseconds,
                    [](std::int64_t index) { return index % 2 == 0 ? Direction::forward : Direction::backward; },
                    cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::FramePlayback>) {
                framePlayback(value, cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::Track>) {
                // Tracking outlasts this action: the flag tells a later one that it has to end it.
                // A rate of 0 starts nothing and still completes as a success.
                if (value.rate != 0) {
                    trackingIsActive_ = true;
                    host->automatedSelectTrackingRate(value.rate);
                }
                completion.resume(true);
            } else if constexpr (std::is_same_v<Case, Action::Seek>) {
                // The host is asked while tracking is still on, since tracking counts as expected
                // movement; playback therefore resumes after tracking ends.
                endTracking(host->automatedExpectedToBePlaying());
                host->automatedSeek(position(value.toPercent));
                completion.resume(true);
            } else if constexpr (std::is_same_v<Case, Action::Scrub>) {
                scrub(value, cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::ScrubPath>) {
                scrubPath(value, cancellation, std::move(completion));
            } else if constexpr (std::is_same_v<Case, Action::Navigate>) {
                navigate(value, cancellation, std::move(completion));
            } else {
                // Pause is the only case left for this branch. A new kind of action without a
                // branch of its own fails to compile here instead of being treated as a pause.
                static_assert(std::is_same_v<Case, Action::Pause>);
                // Ending tracking without resuming already leaves playback paused, so a separate
                // pause command is sent only when nothing is tracked.
                if (trackingIsActive_) {
                    trackingIsActive_ = false;
                    host->automatedEndTracking(false);
                } else {
                    host->automatedPause();
                }
                completion.resume(true);
            }
        },
        action.value);
}

// Brings playback to a known start for the steps that follow: no tracking, speed 1, paused, at the
// given position. The completion is handed to the wait for the settled pause, so the next step
// does not begin merely because the seek was issued.
void AutomatedPlaybackDiagnosticsCoordinator::reset(const Action::Reset& reset, const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    const auto host = host_.lock();
    endTracking(false);
    host->automatedSelectNormalSpeed(1);
    host->automatedPause();
    const double target = position(reset.toPercent);
    host->automatedSeek(target);
    waitForSettledPause(target, "automatedScenario.resetUnsettled", cancellation, std::move(completion));
}

void AutomatedPlaybackDiagnosticsCoordinator::repeatSteps(std::int64_t count, std::int64_t intervalMilliseconds,
    std::function<AutomatedPlaybackDiagnosticDirection(std::int64_t)> direction,
    const CancellationToken& cancellation, Continuation<bool> completion)
{
    prepareForFrameMovement();
    repeatWithPauses(
        count, intervalMilliseconds, false,
        [this, direction = std::move(direction)](std::int64_t index) {
            // Looked up again for every step, because the window may close during a pause; the
            // action then ends as failed.
            const auto host = host_.lock();
            if (!host)
                return false;
            host->automatedStep(direction(index));
            return true;
        },
        cancellation, std::move(completion));
}

void AutomatedPlaybackDiagnosticsCoordinator::framePlayback(const Action::FramePlayback& action,
    const CancellationToken& cancellation, Continuation<bool> completion)
{
    endTracking(false);
    const double speed = AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed();
    // The sign of the rate carries the direction. trackingIsActive_ stays false: this movement is
    // recorded in interaction_ and closed by finishInteraction, not by endTracking.
    if (const auto host = host_.lock())
        host->automatedSelectTrackingRate(action.direction == Direction::forward ? speed : -speed);
    interaction_ = FramePlaybackInteraction {};
    sleep(action.milliseconds, cancellation,
        Continuation<bool>(weakly([completion](AutomatedPlaybackDiagnosticsCoordinator& self, bool slept) {
            // Runs whether the sleep was completed or cut short, so the movement does not go on
            // after the action.
            self.finishInteraction();
            completion.resume(slept);
        })));
}

// Sends one scrub position and keeps it in interaction_, so the open interaction carries the
// latest position sent. The direction comes from the ends of the segment, not from neighbouring
// updates, and so stays the same throughout a segment.
void AutomatedPlaybackDiagnosticsCoordinator::sendScrubUpdate(double position, double segmentStart,
    double segmentTarget)
{
    const auto host = host_.lock();
    const auto playback = host ? host->automatedPlayback() : nullptr;
    interaction_ = ScrubInteraction { position };
    // Recorded before the host is told, so the event pairs the position playback had before this
    // update with the one requested. Without a playback the position is left empty.
    trace_.record(PlaybackTraceCategory::input, "automatedScenario.scrubChanged", [&] {
        return PlaybackTraceEvent {
            .position = playback ? std::optional<double>(playback->state().position) : std::nullopt,
            .requestedPosition = position,
        };
    });
    if (host)
        host->automatedUpdateScrub(position, travel(segmentStart, segmentTarget));
}

// Moves from the current position by a share of the duration in equal parts. From 40 in a duration
// of 200, 25 percent gives the target 90; 5 updates over 1000 ms send 50, 60, 70, 80 and 90 with
// 200 ms between them. Without a playback, start and duration are 0 and every update asks for 0.
void AutomatedPlaybackDiagnosticsCoordinator::scrub(const Action::Scrub& scrub, const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    const auto host = host_.lock();
    endTracking(host->automatedExpectedToBePlaying());
    const auto playback = host->automatedPlayback();
    const double start = playback ? playback->state().position : 0;
    const double duration = playback ? playback->state().duration : 0;
    const double target = clampedTarget(start + scrub.relativePercent * duration / 100, duration);
    host->automatedBeginScrub();
    const std::int64_t updates = atLeastOne(scrub.updates);
    // Whole division: 100 ms over 30 updates pauses 3 ms each, and more updates than milliseconds
    // gives 0, so they follow one another directly.
    repeatWithPauses(
        updates, scrub.milliseconds / updates, false,
        [this, start, target, updates](std::int64_t index) {
            if (host_.expired())
                return false;
            const double progress = static_cast<double>(index + 1) / static_cast<double>(updates);
            sendScrubUpdate(start + (target - start) * progress, start, target);
            return true;
        },
        cancellation,
        closingInteraction(cancellation, std::move(completion)));
}

void AutomatedPlaybackDiagnosticsCoordinator::scrubPath(const Action::ScrubPath& path,
    const CancellationToken& cancellation, Continuation<bool> completion)
{
    const auto host = host_.lock();
    endTracking(host->automatedExpectedToBePlaying());
    const auto playback = host->automatedPlayback();
    const double origin = playback ? playback->state().position : 0;
    host->automatedBeginScrub();
    // Set before any update because an empty path sends none, and the scrub just begun must still
    // be on record when the interaction is closed.
    interaction_ = ScrubInteraction { origin };
    const std::int64_t updates = atLeastOne(path.updatesPerSegment);
    // Every target is measured from the origin; each segment starts where
    // the one before it ended.
    std::vector<double> starts;
    // From an origin of 50 in a duration of 200, the percentages 10 and -10 give the targets 70
    // and 30, with the starts 50 and 70.
    std::vector<double> targets;
    double segmentStart = origin;
    for (const double relativePercent : path.relativePercents) {
        const double duration = playback ? playback->state().duration : 0;
        const double target = clampedTarget(origin + relativePercent * duration / 100, duration);
        starts.push_back(segmentStart);
        targets.push_back(target);
        segmentStart = target;
    }
    const auto segments = static_cast<std::int64_t>(targets.size());
    // Here a pause follows the last update too, so the final segment is held as long as the others
    // before the scrub ends.
    repeatWithPauses(
        segments * updates, path.millisecondsPerSegment / updates, true,
        [this, starts = std::move(starts), targets = std::move(targets), updates](std::int64_t index) {
            if (host_.expired())
                return false;
            // One running index covers all segments. With 4 updates per segment, index 5 falls in
            // segment 1 at progress 2/4: halfway from 70 to 30, that is 50.
            const auto segment = static_cast<std::size_t>(index / updates);
            const double progress = static_cast<double>(index % updates + 1) / static_cast<double>(updates);
            const double start = starts[segment];
            const double target = targets[segment];
            sendScrubUpdate(start + (target - start) * progress, start, target);
            return true;
        },
        cancellation,
        closingInteraction(cancellation, std::move(completion)));
}

void AutomatedPlaybackDiagnosticsCoordinator::navigate(const Action::Navigate& navigate,
    const CancellationToken& cancellation, Continuation<bool> completion)
{
    const auto host = host_.lock();
    // Read before tracking ends, as that can change the answer, and carried in every
    // NavigationInteraction until the navigation is closed.
    const bool resumes = host->automatedExpectedToBePlaying();
    endTracking(resumes);
    host->automatedPrepareForPositionMovement();
    const auto playback = host->automatedPlayback();
    // Nothing has been opened on a playback yet, so the failure goes straight to completion
    // without closing an interaction.
    if (!playback) {
        completion.resume(false);
        return;
    }
    const double start = playback->state().position;
    // Only the size of the percentage counts; the direction gives the sign. Going 20 percent back
    // from 10 in a duration of 200 aims at -30, which is clamped to 0, and 4 updates then preview
    // 7.5, 5, 2.5 and 0.
    const double distance = std::abs(navigate.relativePercent) * playback->state().duration / 100;
    const double target = clampedTarget(
        navigate.direction == Direction::forward ? start + distance : start - distance, playback->state().duration);
    const KeyboardNavigationDirection direction = playbackDirection(navigate.direction);
    playback->beginKeyboardNavigation(direction, true);
    interaction_ = NavigationInteraction { start, resumes };
    const std::int64_t updates = atLeastOne(navigate.updates);
    repeatWithPauses(
        updates, navigate.milliseconds / updates, false,
        [this, weakPlayback = std::weak_ptr<PlaybackControlling>(playback), start, target, updates, resumes,
            direction](std::int64_t index) {
            // The navigation belongs to the playback it began on and does not keep that object
            // alive; once it is gone, the action fails rather than moving to another one.
            const auto playback = weakPlayback.lock();
            if (!playback || host_.expired())
                return false;
            const double progress = static_cast<double>(index + 1) / static_cast<double>(updates);
            const double position = start + (target - start) * progress;
            interaction_ = NavigationInteraction { position, resumes };
            playback->previewKeyboardNavigation(position, direction, ApproximateSeekPolicy::orderedPreview());
            return true;
        },
        cancellation,
        closingInteraction(cancellation, std::move(completion)));
}

// Calls update with 0 to count - 1, the first time before this function returns, and pauses in
// between. With 3 updates and 100 ms, completion comes at about 200 ms, or 300 when the last is
// followed by a pause too. A count of 0 calls nothing and succeeds unless cancelled. An update
// that returns false ends the loop as failed.
void AutomatedPlaybackDiagnosticsCoordinator::repeatWithPauses(std::int64_t count, std::int64_t pauseMilliseconds,
    bool pausesAfterLast, std::function<bool(std::int64_t)> update, const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    struct Loop {
        std::int64_t count;
        std::int64_t pause;
        bool pausesAfterLast;
        std::function<bool(std::int64_t)> update;
        CancellationToken cancellation;
        Continuation<bool> completion;
        std::int64_t next = 0;
    };
    auto loop = std::make_shared<Loop>(Loop { count, pauseMilliseconds, pausesAfterLast, std::move(update),
        cancellation, std::move(completion) });
    // Updates without a pause between them run in this loop, not in nested calls.
    auto advance = std::make_shared<std::function<void(AutomatedPlaybackDiagnosticsCoordinator&)>>();
    *advance = [loop, weakAdvance = std::weak_ptr<std::function<void(AutomatedPlaybackDiagnosticsCoordinator&)>>(advance)](AutomatedPlaybackDiagnosticsCoordinator& self) {
        while (loop->next < loop->count) {
            // Advanced before the update and the pause, so the call that follows a pause goes on
            // with the next index.
            const std::int64_t index = loop->next++;
            if (!loop->update(index)) {
                loop->completion.resume(false);
                return;
            }
            if (loop->next == loop->count && !loop->pausesAfterLast)
                break;
            if (loop->pause >= 1) {
                // The stored function refers to itself weakly, as a strong reference would keep it
                // alive forever. During a pause the continuation holds it instead; the lock
                // succeeds because the running call's owner still has a reference.
                const auto advance = weakAdvance.lock();
                self.sleep(loop->pause, loop->cancellation,
                    Continuation<bool>(self.weakly([loop, advance](AutomatedPlaybackDiagnosticsCoordinator& self,
                                                       bool slept) {
                        if (slept)
                            (*advance)(self);
                        else
                            loop->completion.resume(false);
                    })));
                return;
            }
            // Without a sleep there is no wait to notice cancellation, so updates that follow
            // directly check it between one another.
            if (loop->cancellation.isCancelled()) {
                loop->completion.resume(false);
                return;
            }
        }
        // Reached after the last update or its pause; a cancellation that came in the meantime
        // still makes the result false.
        loop->completion.resume(!loop->cancellation.isCancelled());
    };
    (*advance)(*this);
}

} // namespace orvan
