#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <mpv/client.h>

// The transitions a feature opens from a stable pause (a frame step) and
// closes with its outcome, and the ownership they report while open.
namespace orvan {

bool LibMPVPlaybackController::beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from)
{
    const auto state = internalPlaybackState();
    const auto* paused = state.as<StablePausedState>();
    if (!paused || !(paused->anchor == from) || !transition.destination.as<PlaybackTransitionDestination::PausedAnchor>()) {
        return false;
    }
    dropEnginePipeline();
    core_->setForcesPausedState(true);
    const auto pending
        = beginStableAnchorSettlement(transition.operation.stableAnchorSettlementReason(), from.position);
    // Past the last picture, or after a keyframe seek, the anchor's position
    // is not the time of the frame drawn for it.
    auto* pipeline = renderView_.framePipeline();
    const auto drawn = pipeline && from.publicationSerial
        ? pipeline->sampledPosition(from.publicationSerial, from.mediaSessionID)
        : std::nullopt;
    core_->openTransition({ transition, from, pending.generation, drawn ? *drawn : from.position });
    publishDiagnostics();
    return true;
}

void LibMPVPlaybackController::finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome)
{
    const auto closed = core_->closeTransition(identity);
    if (!closed) {
        return;
    }
    const auto& finished = *closed;
    publishDiagnostics();
    switch (outcome) {
    case PlaybackTransitionOutcome::handedOffToTracking:
    case PlaybackTransitionOutcome::completed:
        break;
    case PlaybackTransitionOutcome::failed:
        // Back to the frame the feature began on, exactly.
        positionOperations().seek(finished.drawnOrigin, true);
        break;
    case PlaybackTransitionOutcome::cancelled:
        // The anchor the feature started from stands again.
        if (const auto& pending = stablePauseTransition_->pendingAnchor();
            pending && pending->generation == finished.settlementGeneration) {
            stablePauseTransition_->establishAnchor(*pending, finished.origin.position, finished.origin.publicationSerial,
                std::nullopt, std::nullopt);
        }
        break;
    }
}

// A frame step's transition, while the stable pause waits for its anchor.
std::optional<PlaybackTransitionOwnership> LibMPVPlaybackController::featureTransitionOwnership()
{
    if (!core_->activeTransition() || !stablePauseTransition_->pendingAnchor()) {
        return std::nullopt;
    }
    const auto transition = core_->activeTransition()->transition;
    const auto weak = weak_from_this();
    return PlaybackTransitionOwnership {
        .transition = transition,
        .lifecycle = {
            .identity = transition.identity,
            .source = PlaybackTransitionEndpoint::pausedAnchor(),
            .destination = transition.destination.endpoint(),
            .owner = PlaybackTransitionOwner::feature,
            .phase = PlaybackTransitionPhase::featureCompletion(),
            .producersRemainCapable = [weak] {
                const auto self = weak.lock();
                return self && self->frameStepping_->isWaitingForFrame() && self->engine_->handle() && self->engine_->renderContext(); },
            // A step that shows no progress for the retry delay fails as its
            // own evidence would have failed it.
            .recover = [weak, identity = transition.identity] {
                if (const auto self = weak.lock()) {
                    self->frameStepping_->failRequest(identity);
                } },
            .progress = [weak]() -> std::uint64_t {
                const auto self = weak.lock();
                return self ? self->neighbouringFrameProvider().progress() : 0; },
        },
    };
}

std::optional<double> LibMPVPlaybackController::mediaFirstFramePosition() const
{
    if (!firstFrame_ || firstFrame_->first != lazily().mediaSession().id()) {
        return std::nullopt;
    }
    return firstFrame_->second;
}

// The transition in force, while a load is under way.
std::optional<PlaybackTransitionOwnership> LibMPVPlaybackController::mediaTransitionOwnership()
{
    return mediaLoad().pendingURL() ? currentTransitionOwnership() : std::nullopt;
}

// Every refresh feeds the watchdog the transition in force and lets it
// judge how long that has taken.
void LibMPVPlaybackController::auditTransitionLifecycle()
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    if (mediaLoad().decoderRecoveryIsReloading()
        || (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad)) {
        transitionLifecycle_.observe(std::nullopt);
        return;
    }
    const auto ownership = mediaTransitionOwnership();
    // A recovery that cannot acquire its position gives up at once.
    if (mediaLoad().decoderRecoveryIsAcquiring() && ownership && ownership->lifecycle.phase.requiresFailureRetry()
        && core_->state().url) {
        if (engine_->handle()) {
            commandWorker().command("stop");
        }
        mediaLoadSequence_->didFailLoad(*core_->state().url, MPV_ERROR_GENERIC, "Playback recovery could not acquire the requested position.",
            "positionAcquisitionFailed");
        return;
    }
    transitionLifecycle_.observe(ownership ? std::optional(ownership->lifecycle) : std::nullopt);
    transitionLifecycle_.audit(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay());
}

} // namespace orvan
