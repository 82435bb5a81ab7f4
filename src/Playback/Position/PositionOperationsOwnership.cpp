// The running position operation as a transition the watchdog audits: its
// owner, its phase, whether the phase can still finish, and its recovery.
#include "Playback/Position/PositionOperations.hpp"

#include <utility>

namespace orvan {

namespace {

using Phase = PlaybackTransitionPhase;

// Tests the four waiting states in turn, and a progress that matches none of them counts as a
// failed command. The stability flag matters for the settlement phase alone; the other results
// ignore it.
Phase seekPhase(const PositionSeekProgress& progress, bool requiresEngineStability)
{
    if (progress.is<PositionSeekProgress::AwaitingTransport>()) {
        return Phase::positionAwaitingTransport();
    }
    if (progress.is<PositionSeekProgress::AwaitingCommandWorker>()) {
        return Phase::positionCommand();
    }
    if (progress.is<PositionSeekProgress::AwaitingExactPublication>()) {
        return Phase::exactPublication();
    }
    if (progress.is<PositionSeekProgress::AwaitingSettlement>()) {
        return Phase::causalPositionSettlement(requiresEngineStability);
    }
    return Phase::failedPositionCommand();
}

bool producersCapable(PlaybackTransitionOwner owner, const Phase& phase,
    const std::optional<PlaybackTransitionResources>& resources)
{
    // With no resources to report, nothing can bring the phase to its end, whoever owns it.
    if (!resources) {
        return false;
    }
    // A scrub still pursuing previews counts as capable as long as resources exist at all; its
    // final phases need something that can both observe and present.
    if (owner == PlaybackTransitionOwner::scrub) {
        return phase.kind() == Phase::Kind::previewPursuit || resources->canObserveAndPresent();
    }
    switch (phase.kind()) {
    case Phase::Kind::positionAwaitingTransport:
        return resources->hasEngine;
    case Phase::Kind::exactPublication:
        // The renderer counts only when there is video. With an engine, no video and no renderer
        // the result is true; add video and the same resources give false.
        return resources->hasEngine && (!resources->hasVideo || resources->hasRenderer);
    default:
        return resources->canObserveAndPresent();
    }
}

} // namespace

std::optional<PlaybackTransitionOwnership> PositionOperations::transitionOwnership(
    const std::function<PlaybackTransitionDestination()>& desiredDestination,
    const std::function<std::optional<double>()>& navigationPosition,
    std::function<std::optional<PlaybackTransitionResources>()> resources)
{
    const auto host = host_.lock();
    // Without a host this is false, so the destination then comes from the caller unless a pause
    // correction sets it.
    const bool paused = host && core_->userFacingState() == UserFacingPlaybackState::paused;
    std::uint64_t identity = 0;
    PlaybackTransitionOperation operation = PlaybackTransitionOperation::scrub();
    PlaybackTransitionOwner owner = PlaybackTransitionOwner::scrub;
    std::optional<PlaybackTransitionDestination> destination;
    Phase phase = Phase::previewPursuit();
    // The recovery retries only the operation it was built for.
    std::function<bool(const PositionOperations&)> stillCurrent;

    if (const auto* seek = activeSeek()) {
        const PositionSeekSession session = seek->session;
        identity = session.token.generation().rawValue();
        operation = PlaybackTransitionOperation::seek(session.target, session.accurate);
        owner = PlaybackTransitionOwner::position;
        // A seek that carries a pause correction ends at the paused anchor even while the
        // user-facing state is not yet paused.
        if (session.pauseCorrection || paused) {
            destination = PlaybackTransitionDestination::pausedAnchor();
        }
        phase = seekPhase(session.progress, seekRequiresPausedSettlement(session));
        // The token is copied into the closure, so a later recovery compares the operation then
        // running with the one seen here.
        stillCurrent = [token = session.token](const PositionOperations& operations) {
            return operations.operationMatchesSeek(token);
        };
    } else if (const auto* scrub = activeInteractive()) {
        const ScrubPositionSession& session = scrub->session;
        const double final = session.finalTarget();
        // A scrub at rest on its stable pause is no transition.
        if (interactiveStablePauseIsEstablished(*scrub) && navigationPosition().value_or(final) == final) {
            return std::nullopt;
        }
        identity = session.lifecycleIdentity;
        if (paused) {
            destination = PlaybackTransitionDestination::pausedAnchor();
        }
        // While input continues the phase stays at preview pursuit; only its end brings in a final
        // settlement phase, failed or not.
        if (session.completion.inputHasEnded()) {
            phase = session.publication.is<ScrubPublicationProgress::FailedAcquisition>()
                ? Phase::failedFinalPreviewSettlement()
                : Phase::finalPreviewSettlement();
        }
        stillCurrent = [identity](const PositionOperations& operations) {
            return operations.operationMatchesInteractive(identity);
        };
    } else {
        return std::nullopt;
    }
    if (!destination) {
        destination = desiredDestination();
    }

    // The two closures can outlive this object. Recovery reaches it through the weak lifetime, and
    // both ask for the resources again at each call instead of keeping today's answer.
    const auto weak = std::weak_ptr<Lifetime>(lifetime_);
    PlaybackTransitionObservation lifecycle {
        .identity = identity,
        .source = PlaybackTransitionEndpoint::currentTransport(),
        .destination = destination->endpoint(),
        .owner = owner,
        .phase = phase,
        .producersRemainCapable = [owner, phase, resources] { return producersCapable(owner, phase, resources()); },
        .recover =
            [weak, resources, stillCurrent] {
                const auto lifetime = weak.lock();
                // The lifetime is tested first because the identity check reads its owner. A seek
                // or scrub that has since been replaced is left alone.
                if (!lifetime || !resources() || !stillCurrent(*lifetime->owner)) {
                    return;
                }
                lifetime->owner->retryCurrentOperation();
            },
    };
    return PlaybackTransitionOwnership {
        .transition = { identity, operation, *destination },
        .lifecycle = std::move(lifecycle),
    };
}

std::optional<PauseOperationIdentity> PositionOperations::pauseCorrectionIdentity() const
{
    const auto* seek = activeSeek();
    return seek ? seek->session.pauseCorrection : std::nullopt;
}

// Before the transport is ready, or with no seek running, the pause itself is still awaiting
// evidence. After that the phase follows the seek, with engine stability required in settlement
// regardless of the session.
PlaybackTransitionPhase PositionOperations::pauseCorrectionPhase() const
{
    const auto* seek = activeSeek();
    if (!seek || seek->session.progress.is<PositionSeekProgress::AwaitingTransport>()) {
        return Phase::pauseEvidence();
    }
    return seekPhase(seek->session.progress, true);
}

} // namespace orvan
