/*
 * Walks a list of diagnostic steps one at a time, driven by callbacks that may answer at once or
 * later. start opens the trace session and schedules walk, which hands each action to invoke; if
 * the answer is already there the loop goes on, otherwise walk returns and the answer calls it
 * again. A run's state lives in a shared Run that pending callbacks hold weakly, and run_ names
 * the active one. Completion, failure, cancellation and changed media all end in finish, which
 * closes the session.
 */
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsRunner.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <string>
#include <utility>

namespace orvan {

namespace {

constexpr const char* completed = "completed";
constexpr const char* cancelled = "cancelled";
constexpr const char* mediaChanged = "media-changed";
constexpr const char* actionFailed = "action-failed";

} // namespace

struct AutomatedPlaybackDiagnosticsRunner::Run {
    // A step goes from beforeStep to performing and back; only the last one passes through
    // settling before it counts as completed.
    enum class Phase {
        beforeStep,
        performing,
        settling,
    };

    std::filesystem::path mediaURL;
    Perform perform;
    Perform settleFinalAction;
    MediaIsStillActive mediaIsStillActive;
    CancellationSource cancellation;
    Timer begin;
    bool begun = false;
    std::size_t index = 0;
    Phase phase = Phase::beforeStep;
    // The answer of the phase's callback once it has come.
    std::optional<bool> answer;
    // The walk's loop is on the stack: an answer that comes now is taken up
    // by the loop rather than by a new walk, so steps that complete at once
    // do not deepen the stack.
    bool walking = false;
    std::string outcome = completed;
};

AutomatedPlaybackDiagnosticsRunner::AutomatedPlaybackDiagnosticsRunner(Scheduler& scheduler, PlaybackTrace& trace,
    std::vector<AutomatedPlaybackDiagnosticStep> steps)
    : scheduler_(scheduler)
    , trace_(trace)
    , steps_(std::move(steps))
{
}

AutomatedPlaybackDiagnosticsRunner::~AutomatedPlaybackDiagnosticsRunner()
{
    if (!run_)
        return;
    // The trace counts the run's session until it is ended.
    run_->cancellation.cancel();
    onProgressChange = nullptr;
    const auto run = run_;
    // Any outcome other than completed makes finish skip its last checks, so the media callback is
    // not called from here.
    run->outcome = cancelled;
    finish(run);
}

std::optional<int> AutomatedPlaybackDiagnosticsRunner::progressPercent() const
{
    if (!run_ || steps_.empty())
        return std::nullopt;
    // Rounds down: 364 of 365 steps give 99, and 100 appears only once the last step has settled.
    return static_cast<int>(completedStepCount_ * 100 / static_cast<std::int64_t>(steps_.size()));
}

bool AutomatedPlaybackDiagnosticsRunner::start(const std::filesystem::path& mediaURL, Perform perform,
    Perform settleFinalAction, MediaIsStillActive mediaIsStillActive)
{
    if (run_)
        return false;
    completedStepCount_ = 0;
    trace_.beginAutomatedScenario();
    auto run = std::make_shared<Run>();
    run->mediaURL = mediaURL;
    run->perform = std::move(perform);
    run->settleFinalAction = std::move(settleFinalAction);
    run->mediaIsStillActive = std::move(mediaIsStillActive);
    // The timer is stored in the Run, so its callback holds the Run weakly; a strong reference
    // would form a cycle.
    run->begin = scheduler_.after(0, [this, weakRun = std::weak_ptr<Run>(run)] {
        if (const auto run = weakRun.lock())
            walk(run);
    });
    run_ = std::move(run);
    notifyProgress();
    return true;
}

void AutomatedPlaybackDiagnosticsRunner::cancel()
{
    if (run_)
        run_->cancellation.cancel();
}

void AutomatedPlaybackDiagnosticsRunner::walk(const std::shared_ptr<Run>& run)
{
    if (!run->begun) {
        run->begun = true;
        trace_.record(PlaybackTraceCategory::session, "automatedScenario.started",
            [&] { return PlaybackTraceEvent { .payload = { { "stepCount", steps_.size() } } }; });
    }
    const auto& steps = steps_;
    run->walking = true;
    // A progress callback can end this run and even start another, so the loop compares identity
    // instead of testing for null.
    while (run_ == run) {
        switch (run->phase) {
        case Run::Phase::beforeStep: {
            if (run->index == steps.size())
                return finish(run);
            const bool isCancelled = run->cancellation.isCancelled();
            // Cancellation is tested first, so a run that was cancelled and also lost its media is
            // reported as cancelled.
            if (isCancelled || !run->mediaIsStillActive(run->mediaURL)) {
                run->outcome = isCancelled ? cancelled : mediaChanged;
                return finish(run);
            }
            const auto& step = steps[run->index];
            trace_.beginAutomatedStep(step.number, step.action.description(), step.action.isInput());
            run->phase = Run::Phase::performing;
            invoke(run, run->perform);
            break;
        }
        case Run::Phase::performing: {
            if (!run->answer)
                break;
            const bool succeeded = *run->answer;
            // The last action has succeeded but is not counted yet: invoke clears the answer and
            // waits for the settling callback, whose result decides the step.
            if (succeeded && run->index + 1 == steps.size()) {
                run->phase = Run::Phase::settling;
                invoke(run, run->settleFinalAction);
            } else if (!completeStep(run, succeeded)) {
                return;
            }
            break;
        }
        case Run::Phase::settling:
            if (run->answer && !completeStep(run, *run->answer))
                return;
            break;
        }
        if (run_ != run)
            return;
        if (run->phase != Run::Phase::beforeStep && !run->answer) {
            // Waiting: the answer walks on when it comes.
            run->walking = false;
            return;
        }
    }
}

void AutomatedPlaybackDiagnosticsRunner::invoke(const std::shared_ptr<Run>& run, const Perform& perform)
{
    run->answer.reset();
    const auto& action = steps_[run->index].action;
    const Run::Phase phase = run->phase;
    perform(action, run->cancellation.token(),
        Continuation<bool>([this, weakRun = std::weak_ptr<Run>(run), phase](bool succeeded) {
            const auto run = weakRun.lock();
            // Drops an answer that belongs to another phase, and a second answer while the first
            // is still held.
            if (!run || run->phase != phase || run->answer)
                return;
            run->answer = succeeded;
            if (!run->walking)
                walk(run);
        }));
}

bool AutomatedPlaybackDiagnosticsRunner::completeStep(const std::shared_ptr<Run>& run, bool succeeded)
{
    if (!succeeded) {
        run->outcome = run->cancellation.isCancelled() ? cancelled : actionFailed;
        finish(run);
        return false;
    }
    run->index += 1;
    run->phase = Run::Phase::beforeStep;
    run->answer.reset();
    completedStepCount_ = static_cast<std::int64_t>(run->index);
    notifyProgress();
    // The progress callback above may have ended the run, in which case the walk must stop.
    return run_ == run;
}

void AutomatedPlaybackDiagnosticsRunner::finish(const std::shared_ptr<Run>& run)
{
    // Cancellation or a media change during the last step is caught here, since no further step
    // would check for it.
    if (run->outcome == completed) {
        if (run->cancellation.isCancelled())
            run->outcome = cancelled;
        else if (!run->mediaIsStillActive(run->mediaURL))
            run->outcome = mediaChanged;
    }
    // Recorded before the step and the session are closed, so the event still falls inside the
    // session it ends.
    trace_.record(PlaybackTraceCategory::session, "automatedScenario.ended",
        [&] { return PlaybackTraceEvent { .payload = { { "outcome", run->outcome } } }; });
    trace_.clearAutomatedStep();
    trace_.endAutomatedScenario();
    run->walking = false;
    run->begin.cancel();
    // Released before the notification, so the observer finds no run active and may start the next
    // one.
    if (run_ == run)
        run_.reset();
    notifyProgress();
}

void AutomatedPlaybackDiagnosticsRunner::notifyProgress() const
{
    if (onProgressChange)
        onProgressChange();
}

} // namespace orvan
