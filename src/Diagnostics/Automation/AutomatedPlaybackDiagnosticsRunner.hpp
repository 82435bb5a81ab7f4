#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticAction.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticScenario.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class PlaybackTrace;

// Walks the diagnostic scenario's steps one after the other inside an
// automated trace session: marks each step, records how the run ended and
// closes the session again. It knows nothing of the player; its owner hands
// it the callbacks that carry out an action, settle the final one and tell
// whether the run's media is still the one loaded. Main thread only.
class AutomatedPlaybackDiagnosticsRunner final {
public:
    // Carries out one action and resumes with whether it completed. The
    // token is the run's: cancelling the run cancels it.
    using Perform = std::function<void(const AutomatedPlaybackDiagnosticAction& action,
        const CancellationToken& cancellation, Continuation<bool> completion)>;
    using MediaIsStillActive = std::function<bool(const std::filesystem::path& mediaURL)>;

    // Walks the given steps; the program's runs walk the scenario's.
    AutomatedPlaybackDiagnosticsRunner(Scheduler& scheduler, PlaybackTrace& trace,
        std::vector<AutomatedPlaybackDiagnosticStep> steps = AutomatedPlaybackDiagnosticScenario::steps());
    // A run still going is ended "cancelled" and its trace session closed,
    // without any callback.
    ~AutomatedPlaybackDiagnosticsRunner();
    AutomatedPlaybackDiagnosticsRunner(const AutomatedPlaybackDiagnosticsRunner&) = delete;
    AutomatedPlaybackDiagnosticsRunner& operator=(const AutomatedPlaybackDiagnosticsRunner&) = delete;

    bool isRunning() const { return run_ != nullptr; }
    // The completed share of the steps in whole percent; none without a run.
    std::optional<int> progressPercent() const;
    // Of the current run, or of the last one until the next starts.
    std::int64_t completedStepCount() const { return completedStepCount_; }

    // Refused (false, nothing done) while a run is active. The walk begins
    // on a later turn of the main loop.
    bool start(const std::filesystem::path& mediaURL, Perform perform, Perform settleFinalAction,
        MediaIsStillActive mediaIsStillActive);
    // Takes effect at the run's next check or inside its current waits; it
    // neither waits nor ends the run itself.
    void cancel();

    // Whenever the progress may have changed, and at a run's start and end.
    std::function<void()> onProgressChange;

private:
    struct Run;

    void walk(const std::shared_ptr<Run>& run);
    void invoke(const std::shared_ptr<Run>& run, const Perform& perform);
    // Counts the step or ends the run; false once the run has ended.
    bool completeStep(const std::shared_ptr<Run>& run, bool succeeded);
    void finish(const std::shared_ptr<Run>& run);
    void notifyProgress() const;

    Scheduler& scheduler_;
    PlaybackTrace& trace_;
    const std::vector<AutomatedPlaybackDiagnosticStep> steps_;
    std::shared_ptr<Run> run_;
    std::int64_t completedStepCount_ = 0;
};

} // namespace orvan
