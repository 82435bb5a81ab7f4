#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <utility>

// Callers that must know the picture has come to rest (the automated
// diagnostics between their steps) wait for a stable anchor: the settled
// pause on the frame that is drawn. A pause that already rests where they
// want answers at once; otherwise the stable pause's waiters answer when an
// anchor is established, the time limit runs out or the waits are cancelled.
namespace orvan {

namespace {

// Every answer comes on a later turn of the main loop, never inside the call
// that asked, also when it is known at once.
void answer(const Continuation<bool>& completion, bool established)
{
    MainThread::post([completion, established] { completion.resume(established); });
}

} // namespace

void LibMPVPlaybackController::waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    waitForStableAnchor(position, std::move(completion), cancellation);
}

void LibMPVPlaybackController::waitForStablePlaybackAnchor(Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    waitForStableAnchor(std::nullopt, std::move(completion), cancellation);
}

void LibMPVPlaybackController::waitForStableAnchor(std::optional<double> target, Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    const auto anchor = internalPlaybackState().currentStablePausedAnchor();
    if (anchor
        && (!target
            || std::abs(anchor->position - *target) <= StablePlaybackAnchorWaitCoordinator::targetTolerance)) {
        answer(completion, true);
        return;
    }
    const double timeout = AppPolicy::Experimental::automatedPlaybackDiagnosticsStableAnchorTimeout();
    stablePauseTransition_->waitForAnchor(mediaSession().id(), target, timeout,
        StablePlaybackAnchorWaitCoordinator::Completion(
            [completion = std::move(completion), target, timeout](StablePlaybackAnchorWaitResult result) {
                if (result == StablePlaybackAnchorWaitResult::timedOut && target) {
                    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.waitTimedOut", [&] {
                        return PlaybackTraceEvent {
                            .requestedPosition = target,
                            .payload = { { "timeout", timeout } },
                        };
                    });
                }
                answer(completion, result == StablePlaybackAnchorWaitResult::established);
            }),
        cancellation);
}

} // namespace orvan
