/*
 * Carries out a diagnostics run on the host's video. start() checks that a usable video is there
 * and hands the runner three callbacks: one performs an action, one waits for a pause to settle,
 * one tells whether the same file is still open. The settling wait asks the playback for a stable
 * anchor, then polls through sleep() until the state rests or the time is up. Host and playback
 * are held weakly and locked again at each step, and the lifetime_ token stops callbacks that
 * outlive the coordinator.
 */
#include "Diagnostics/Automation/Coordinator/AutomatedPlaybackDiagnosticsCoordinator.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <utility>

namespace orvan {

namespace {

// In seconds, while sleep() takes whole milliseconds: 0.020 becomes 20. A value under 0.001 would
// be cut to 0, and the polls would follow each other without a wait.
constexpr double settlePollInterval = 0.020;
constexpr double targetTolerance = 0.35;
constexpr double builtInSettleTimeout = 5;

// A timeout from the policy that is no number counts as the built-in one;
// below zero, the first check is the last.
double settleTimeout()
{
    const double timeout = AppPolicy::Experimental::automatedPlaybackDiagnosticsStableAnchorTimeout();
    // Infinity is refused along with NaN, as a wait with an endless deadline could poll forever.
    if (!std::isfinite(timeout))
        return builtInSettleTimeout;
    return timeout > 0 ? timeout : 0;
}

// Works on the text of the path alone: "a/./b/../c" becomes "a/c", but links are not resolved, so
// a file reached through a link counts as another one.
std::filesystem::path standardized(const std::filesystem::path& url) { return url.lexically_normal(); }

} // namespace

// The one sleep in progress. Whichever comes first resumes it: the timer,
// or the run's cancellation (a turn of the main loop later, so the canceller
// has finished closing what it closes before the action goes on).
struct AutomatedPlaybackDiagnosticsCoordinator::PendingSleep {
    Continuation<bool> completion;
    CancellationToken cancellation;
    Timer timer;
    Timer cancelled;
    CancellationRegistration registration;
};

// One wait for a settled pause, shared by the anchor callback and the polls after it, so that
// target, file and deadline stay those it began with.
struct AutomatedPlaybackDiagnosticsCoordinator::SettleWait {
    std::optional<double> target;
    std::string failureRecord;
    CancellationToken cancellation;
    Continuation<bool> completion;
    std::weak_ptr<PlaybackControlling> playback;
    std::optional<std::filesystem::path> initialURL;
    double startTime = 0;
    double timeout = builtInSettleTimeout;
    // Set by the anchor callback before the first check. While it is false no poll is started, so
    // a missing anchor is recorded at once.
    bool anchorEstablished = false;
};

AutomatedPlaybackDiagnosticsCoordinator::AutomatedPlaybackDiagnosticsCoordinator(
    std::weak_ptr<AutomatedPlaybackDiagnosticsHosting> host, Scheduler& scheduler, PlaybackTrace& trace,
    std::vector<AutomatedPlaybackDiagnosticStep> steps)
    : scheduler_(scheduler)
    , trace_(trace)
    , lifetime_(std::make_shared<AutomatedPlaybackDiagnosticsCoordinator*>(this))
    , runner_(std::make_unique<AutomatedPlaybackDiagnosticsRunner>(scheduler, trace, std::move(steps)))
    , host_(std::move(host))
{
    // Captures a copy of the weak host instead of this, so it needs no lifetime check and does not
    // keep the host alive.
    runner_->onProgressChange = [host = host_] {
        if (const auto live = host.lock())
            live->automatedDiagnosticsProgressDidChange();
    };
}

AutomatedPlaybackDiagnosticsCoordinator::~AutomatedPlaybackDiagnosticsCoordinator()
{
    // Nothing the runner ends now may call back into this.
    lifetime_.reset();
    // The sleep's timer callback asks only whether its PendingSleep still exists, not whether
    // lifetime_ does, so letting go of it here is what disarms it.
    sleep_.reset();
    runner_.reset();
}

void AutomatedPlaybackDiagnosticsCoordinator::start()
{
    const auto host = host_.lock();
    if (runner_->isRunning() || !host)
        return;
    const auto playback = host->automatedPlayback();
    if (!playback)
        return;
    // The checks on the media below share this one copy, so they judge a single moment of the
    // playback.
    const PlaybackState state = playback->state();
    // A duration that is no finite number leaves no position to aim at.
    if (!state.url || state.mediaKind != MediaKind::video || !(state.duration > 0) || !std::isfinite(state.duration)
        || host->automatedMediaIsReplacing())
        return;
    runner_->start(
        *state.url,
        weakly([](AutomatedPlaybackDiagnosticsCoordinator& self, const Action& action,
                   const CancellationToken& cancellation, Continuation<bool> completion) {
            self.perform(action, cancellation, std::move(completion));
        }),
        [lifetime = std::weak_ptr<AutomatedPlaybackDiagnosticsCoordinator*>(lifetime_)](const Action& action,
            const CancellationToken& cancellation, Continuation<bool> completion) {
            // Written out instead of using weakly(), which would run nothing: here a coordinator
            // that is gone still answers false.
            const auto self = lifetime.lock();
            if (!self) {
                completion.resume(false);
                return;
            }
            // A pause is done only once the playback rests. No target is given, so it may rest at
            // any position.
            if (std::holds_alternative<Action::Pause>(action.value)) {
                (*self)->waitForSettledPause(std::nullopt, "automatedScenario.finalPauseUnsettled", cancellation,
                    std::move(completion));
                return;
            }
            completion.resume(!cancellation.isCancelled());
        },
        [this, lifetime = std::weak_ptr<AutomatedPlaybackDiagnosticsCoordinator*>(lifetime_)](
            const std::filesystem::path& mediaURL) { return !lifetime.expired() && mediaIsStillActive(mediaURL); });
}

// Paths are compared in normal form, so "/v/./a.mp4" and "/v/a.mp4" are the same file. Media being
// replaced counts as gone even while the state still names the old path.
bool AutomatedPlaybackDiagnosticsCoordinator::mediaIsStillActive(const std::filesystem::path& mediaURL) const
{
    const auto host = host_.lock();
    if (!host)
        return false;
    const auto playback = host->automatedPlayback();
    if (!playback)
        return false;
    const PlaybackState state = playback->state();
    return state.url && state.mediaKind == MediaKind::video && standardized(*state.url) == standardized(mediaURL)
        && !host->automatedMediaIsReplacing();
}

void AutomatedPlaybackDiagnosticsCoordinator::cancel()
{
    // A sleep that hears of the cancellation resumes its action a main loop turn later, so the
    // interaction is closed below before that action goes on.
    runner_->cancel();
    finishInteraction();
    if (trackingIsActive_) {
        if (const auto host = host_.lock()) {
            // Cleared before the host is called, so a cancel() reached again from that call does
            // not end the tracking twice.
            trackingIsActive_ = false;
            host->automatedEndTracking(false);
        }
    }
}

void AutomatedPlaybackDiagnosticsCoordinator::finishInteraction()
{
    const auto host = host_.lock();
    if (!interaction_ || !host)
        return;
    // Copied and cleared before anything is closed, so a nested call finds nothing open. With the
    // host gone, the return above leaves the interaction as it is.
    const Interaction open = *interaction_;
    interaction_.reset();
    // A scrub or navigation closes at the position stored with it, not at the one it was heading
    // for, so a cancelled run stays where it had got to.
    if (const auto* scrub = std::get_if<ScrubInteraction>(&open)) {
        host->automatedEndScrub(scrub->position);
    } else if (const auto* navigation = std::get_if<NavigationInteraction>(&open)) {
        if (const auto playback = host->automatedPlayback())
            playback->endKeyboardNavigation(navigation->position, navigation->resumesPlayback,
                KeyboardNavigationRelease::continuousHold);
    } else {
        host->automatedEndTracking(false);
    }
}

void AutomatedPlaybackDiagnosticsCoordinator::prepareForFrameMovement()
{
    const auto host = host_.lock();
    if (!host)
        return;
    // Tracking left open by an earlier action ends first, so that the pause is the last thing the
    // host is told.
    if (trackingIsActive_) {
        trackingIsActive_ = false;
        host->automatedEndTracking(false);
    }
    host->automatedPause();
}

double AutomatedPlaybackDiagnosticsCoordinator::position(double percent) const
{
    const auto host = host_.lock();
    const auto playback = host ? host->automatedPlayback() : nullptr;
    if (!playback)
        return 0;
    const double duration = playback->state().duration;
    // With a duration of 200, 25 percent gives 50, 120 percent gives 240 and is held to 200, and
    // −5 percent gives 0.
    const double target = duration * percent / 100;
    // A NaN target counts as the start.
    if (!(target > 0))
        return 0;
    return target < duration ? target : duration;
}

void AutomatedPlaybackDiagnosticsCoordinator::sleep(std::int64_t milliseconds, const CancellationToken& cancellation,
    Continuation<bool> completion)
{
    if (milliseconds < 1) {
        completion.resume(!cancellation.isCancelled());
        return;
    }
    auto pending = std::make_shared<PendingSleep>();
    pending->completion = std::move(completion);
    pending->cancellation = cancellation;
    // Replaces the sleep held before, which could then no longer resume its completion, so a new
    // sleep may begin only after the last one has ended.
    sleep_ = pending;
    // Both ways out meet here. The two timers are cancelled first, so the one that did not fire
    // cannot resume the completion a second time.
    const auto resume = [](const std::shared_ptr<PendingSleep>& pending, bool finished) {
        pending->timer.cancel();
        pending->cancelled.cancel();
        // The token is asked again because the timer may fire between the cancellation and its
        // deferred turn; that sleep must report false too.
        pending->completion.resume(finished && !pending->cancellation.isCancelled());
    };
    // The callbacks hold the sleep weakly, which leaves sleep_ as its owner. While one runs, its
    // locked pointer keeps the struct alive even if the completion starts another sleep and
    // replaces sleep_.
    const std::weak_ptr<PendingSleep> weakPending = pending;
    pending->timer = scheduler_.after(static_cast<double>(milliseconds) / 1000, [weakPending, resume] {
        if (const auto pending = weakPending.lock())
            resume(pending, true);
    });
    pending->registration = cancellation.onCancel([this, weakPending, resume,
                                                      lifetime = std::weak_ptr<AutomatedPlaybackDiagnosticsCoordinator*>(
                                                          lifetime_)] {
        // The lifetime check has to come before scheduler_ is used, since that is reached through
        // this.
        const auto pending = weakPending.lock();
        if (!pending || lifetime.expired())
            return;
        pending->cancelled = scheduler_.after(0, [weakPending, resume] {
            if (const auto pending = weakPending.lock())
                resume(pending, false);
        });
    });
}

void AutomatedPlaybackDiagnosticsCoordinator::waitForSettledPause(std::optional<double> target,
    std::string failureRecord, const CancellationToken& cancellation, Continuation<bool> completion)
{
    const auto host = host_.lock();
    const auto playback = host ? host->automatedPlayback() : nullptr;
    if (!playback) {
        completion.resume(false);
        return;
    }
    auto wait = std::make_shared<SettleWait>();
    wait->target = target;
    wait->failureRecord = std::move(failureRecord);
    wait->cancellation = cancellation;
    wait->completion = std::move(completion);
    wait->playback = playback;
    wait->initialURL = playback->state().url;
    wait->timeout = settleTimeout();
    // Taken before the anchor is asked for, so waiting for the anchor uses up the same time: with
    // a timeout of 5, an anchor that took 3 leaves 2 for polling.
    wait->startTime = scheduler_.now();
    Continuation<bool> anchored(weakly([wait](AutomatedPlaybackDiagnosticsCoordinator& self, bool established) {
        wait->anchorEstablished = established;
        self.checkSettledPause(wait);
    }));
    if (target)
        playback->waitForStablePlaybackAnchor(*target, std::move(anchored), cancellation);
    else
        playback->waitForStablePlaybackAnchor(std::move(anchored), cancellation);
}

// Ends in one of three ways: it resumes the completion, sleeps and calls itself again, or records
// the failure and then resumes with false.
void AutomatedPlaybackDiagnosticsCoordinator::checkSettledPause(const std::shared_ptr<SettleWait>& wait)
{
    const auto host = host_.lock();
    const auto playback = wait->playback.lock();
    // Another file opened meanwhile, or the run given up: no record.
    const bool stillThere = host && playback && !wait->cancellation.isCancelled()
        && host->automatedPlayback() == playback && playback->state().url == wait->initialURL && wait->initialURL
        && !host->automatedMediaIsReplacing();
    if (!stillThere) {
        wait->completion.resume(false);
        return;
    }
    const PlaybackDiagnosticsSnapshot snapshot = playback->playbackDiagnosticsSnapshot();
    // An unknown position never matches a target. For a target of 10, 10.3 matches and 10.4 does
    // not.
    const bool targetMatches = !wait->target
        || (snapshot.authoritativePosition && std::abs(*snapshot.authoritativePosition - *wait->target) <= targetTolerance);
    if (wait->anchorEstablished && targetMatches && snapshot.isSettledDiagnosticPause()
        && host->automatedPositionPresentationIsSettled()) {
        wait->completion.resume(true);
        return;
    }
    // The deadline decides only whether another poll begins: with a timeout of 5, a poll begun at
    // 4.99 still gets its check at about 5.01.
    if (wait->anchorEstablished && scheduler_.now() < wait->startTime + wait->timeout) {
        sleep(static_cast<std::int64_t>(settlePollInterval * 1000), wait->cancellation,
            Continuation<bool>(weakly([wait](AutomatedPlaybackDiagnosticsCoordinator& self, bool slept) {
                // A cancelled sleep ends the wait without a trace record, just as a cancelled run
                // does above.
                if (slept)
                    self.checkSettledPause(wait);
                else
                    wait->completion.resume(false);
            })));
        return;
    }
    // The lambda refers to locals, so it relies on being called before record() returns. The
    // snapshot is the one judged above, while the presentation is asked afresh.
    trace_.record(PlaybackTraceCategory::presentation, wait->failureRecord, [&] {
        return PlaybackTraceEvent {
            .requestedPosition = wait->target,
            .payload = {
                { "anchorEstablished", wait->anchorEstablished },
                { "positionPresentationSettled", host->automatedPositionPresentationIsSettled() },
                { "targetMatches", targetMatches },
                { "reason",
                    wait->anchorEstablished ? "temporary-ownership-or-transition-remains" : "anchor-timed-out" },
                { "timeout", wait->timeout },
                { "outstandingState", snapshot.displayText() },
            },
        };
    });
    wait->completion.resume(false);
}

} // namespace orvan
