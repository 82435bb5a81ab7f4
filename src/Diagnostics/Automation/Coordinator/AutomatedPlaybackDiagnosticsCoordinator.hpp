#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticAction.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsHosting.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsRunner.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

class PlaybackControlling;
class PlaybackTrace;

// Runs the diagnostic scenario on the player window's video through the
// window's hosting interface, the only way it reaches the window: decides
// whether a run may start, carries out each action as a user would, waits
// for a pause to settle where it should, and closes what a cancelled run
// left open. Main thread only.
class AutomatedPlaybackDiagnosticsCoordinator final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    // Runs the given steps; the program's runs take the scenario's.
    AutomatedPlaybackDiagnosticsCoordinator(std::weak_ptr<AutomatedPlaybackDiagnosticsHosting> host,
        Scheduler& scheduler, PlaybackTrace& trace,
        std::vector<AutomatedPlaybackDiagnosticStep> steps = AutomatedPlaybackDiagnosticScenario::steps());
    ~AutomatedPlaybackDiagnosticsCoordinator() override;
    AutomatedPlaybackDiagnosticsCoordinator(const AutomatedPlaybackDiagnosticsCoordinator&) = delete;
    AutomatedPlaybackDiagnosticsCoordinator& operator=(const AutomatedPlaybackDiagnosticsCoordinator&) = delete;

    // Refused, silently, while a run is active and without a video of some
    // duration that is not being replaced.
    void start() override;
    void cancel() override;
    bool isRunning() const override { return runner_->isRunning(); }
    std::optional<int> progressPercent() const override { return runner_->progressPercent(); }

private:
    using Action = AutomatedPlaybackDiagnosticAction;
    using Host = AutomatedPlaybackDiagnosticsHosting;

    // The continuous interaction an action has open on the host while it
    // waits between updates, so a cancellation can close it.
    struct ScrubInteraction {
        double position = 0; // the last one sent
    };
    struct NavigationInteraction {
        double position = 0; // the last one previewed
        bool resumesPlayback = false;
    };
    struct FramePlaybackInteraction { };
    using Interaction = std::variant<ScrubInteraction, NavigationInteraction, FramePlaybackInteraction>;

    // The actions (AutomatedPlaybackDiagnosticActions.cpp).
    void perform(const Action& action, const CancellationToken& cancellation, Continuation<bool> completion);
    void reset(const Action::Reset& reset, const CancellationToken& cancellation, Continuation<bool> completion);
    void repeatSteps(std::int64_t count, std::int64_t intervalMilliseconds,
        std::function<AutomatedPlaybackDiagnosticDirection(std::int64_t)> direction,
        const CancellationToken& cancellation, Continuation<bool> completion);
    void framePlayback(const Action::FramePlayback& action, const CancellationToken& cancellation,
        Continuation<bool> completion);
    void scrub(const Action::Scrub& scrub, const CancellationToken& cancellation, Continuation<bool> completion);
    void scrubPath(const Action::ScrubPath& path, const CancellationToken& cancellation, Continuation<bool> completion);
    void navigate(const Action::Navigate& navigate, const CancellationToken& cancellation,
        Continuation<bool> completion);
    void sendScrubUpdate(double position, double segmentStart, double segmentTarget);
    void endTracking(bool resumePlayback);
    Continuation<bool> closingInteraction(const CancellationToken& cancellation, Continuation<bool> completion);

    // Calls update(i) for i from 0 to count − 1, with a cancellable pause
    // of pauseMilliseconds after each (after the last too when asked);
    // completes false when a pause is cancelled or the host has gone.
    void repeatWithPauses(std::int64_t count, std::int64_t pauseMilliseconds, bool pausesAfterLast,
        std::function<bool(std::int64_t)> update, const CancellationToken& cancellation,
        Continuation<bool> completion);

    // Waits until the playback rests, paused, on a stable anchor at the
    // target (at any position without one) and the window shows it.
    void waitForSettledPause(std::optional<double> target, std::string failureRecord,
        const CancellationToken& cancellation, Continuation<bool> completion);
    // That share of the duration, clamped to the media; 0 once the host is gone.
    double position(double percent) const;
    void prepareForFrameMovement();
    void finishInteraction();
    // Below a millisecond it does not wait; false when cancelled.
    void sleep(std::int64_t milliseconds, const CancellationToken& cancellation, Continuation<bool> completion);

    bool mediaIsStillActive(const std::filesystem::path& mediaURL) const;

    // Wraps a member callback so that it does nothing once this is gone.
    template <class Body>
    auto weakly(Body body) const
    {
        return [lifetime = std::weak_ptr<AutomatedPlaybackDiagnosticsCoordinator*>(lifetime_),
                   body = std::move(body)](auto&&... arguments) {
            if (const auto self = lifetime.lock())
                body(**self, std::forward<decltype(arguments)>(arguments)...);
        };
    }

    struct PendingSleep;
    struct SettleWait;
    void checkSettledPause(const std::shared_ptr<SettleWait>& wait);

    Scheduler& scheduler_;
    PlaybackTrace& trace_;
    std::shared_ptr<AutomatedPlaybackDiagnosticsCoordinator*> lifetime_;
    std::unique_ptr<AutomatedPlaybackDiagnosticsRunner> runner_;
    std::weak_ptr<Host> host_;
    // Tracking that a track action started and no action has ended yet.
    bool trackingIsActive_ = false;
    std::optional<Interaction> interaction_;
    // The one sleep in progress: an action's pause or a settle wait's poll.
    std::shared_ptr<PendingSleep> sleep_;
};

} // namespace orvan
