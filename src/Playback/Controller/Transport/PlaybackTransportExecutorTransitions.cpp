#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"

#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <mpv/client.h>

// The transitions a feature opens from a stable pause (a frame step) and
// closes with its outcome, the ownership they report while open, and the
// watchdog over the transition in force.
namespace orvan {

bool PlaybackTransportExecutor::beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from)
{
    const auto state = projector_.internalPlaybackState();
    const auto* paused = state.as<StablePausedState>();
    if (!paused || !(paused->anchor == from) || !transition.destination.as<PlaybackTransitionDestination::PausedAnchor>()) {
        return false;
    }
    teardown_.dropEnginePipeline();
    core_->setForcesPausedState(true);
    const auto generation
        = components_.pauseExecutor()
              .beginStableAnchorSettlement(transition.operation.stableAnchorSettlementReason(), from.position)
              .generation;
    // Past the last picture, or after a keyframe seek, the anchor's position
    // is not the time of the frame drawn for it.
    auto* pipeline = renderView_.framePipeline();
    const auto drawn = pipeline && from.publicationSerial
        ? pipeline->sampledPosition(from.publicationSerial, from.mediaSessionID)
        : std::nullopt;
    core_->openTransition({ transition, from, generation, drawn ? *drawn : from.position });
    components_.observationPublisher().publishDiagnostics();
    return true;
}

void PlaybackTransportExecutor::finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome)
{
    const auto closed = core_->closeTransition(identity);
    if (!closed) {
        return;
    }
    const auto& finished = *closed;
    components_.observationPublisher().publishDiagnostics();
    switch (outcome) {
    case PlaybackTransitionOutcome::handedOffToTracking:
    case PlaybackTransitionOutcome::completed:
        break;
    case PlaybackTransitionOutcome::failed:
        // Back to the frame the feature began on, exactly.
        components_.positionOperations().seek(finished.drawnOrigin, true);
        break;
    case PlaybackTransitionOutcome::cancelled:
        // The anchor the feature started from stands again, unless steps
        // given up ahead of the engine left a later cached picture on
        // screen: the pause stands on the picture shown, and what comes
        // next takes the engine there.
        if (const auto& pending = stablePause_->pendingAnchor();
            pending && pending->generation == finished.settlementGeneration) {
            auto* pipeline = renderView_.framePipeline();
            const auto kept = pipeline ? pipeline->drawnCachedStepPicture() : std::nullopt;
            if (kept && (!finished.origin.publicationSerial || kept->serial > *finished.origin.publicationSerial)) {
                stablePause_->establishAnchor(*pending, kept->sampledPosition, kept->serial, std::nullopt, std::nullopt);
            } else {
                stablePause_->establishAnchor(*pending, finished.origin.position, finished.origin.publicationSerial,
                    std::nullopt, std::nullopt);
            }
        }
        break;
    }
}

std::optional<PlaybackTransitionOwnership> PlaybackTransportExecutor::featureTransitionOwnership()
{
    if (!core_->activeTransition() || !stablePause_->pendingAnchor()) {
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
                return self && self->frameStepping_->isWaitingForFrame() && self->engine_.handle() && self->engine_.renderContext(); },
            // A step that shows no progress for the retry delay fails as its
            // own evidence would have failed it.
            .recover = [weak, identity = transition.identity] {
                if (const auto self = weak.lock()) {
                    self->frameStepping_->failRequest(identity);
                } },
            .progress = [weak]() -> std::uint64_t {
                const auto self = weak.lock();
                return self ? self->neighbouringFrameProvider_->progress() : 0; },
        },
    };
}

std::optional<PlaybackTransitionOwnership> PlaybackTransportExecutor::currentTransitionOwnership()
{
    return projector_.currentTransitionOwnership();
}

std::optional<PlaybackTransitionOwnership> PlaybackTransportExecutor::mediaTransitionOwnership()
{
    return mediaLoad_.coordinator().pendingURL() ? projector_.currentTransitionOwnership() : std::nullopt;
}

void PlaybackTransportExecutor::auditTransitionLifecycle()
{
    const auto& mediaLoad = mediaLoad_.coordinator();
    const auto& pending = stablePause_->pendingAnchor();
    if (mediaLoad.decoderRecoveryIsReloading()
        || (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad)) {
        transitionLifecycle_.observe(std::nullopt);
        return;
    }
    const auto ownership = mediaTransitionOwnership();
    // A recovery that cannot acquire its position gives up at once.
    if (mediaLoad.decoderRecoveryIsAcquiring() && ownership && ownership->lifecycle.phase.requiresFailureRetry()
        && core_->state().url) {
        if (engine_.handle()) {
            engine_.commands().command("stop");
        }
        mediaLoad_.didFailLoad(*core_->state().url, MPV_ERROR_GENERIC,
            "Playback recovery could not acquire the requested position.", "positionAcquisitionFailed");
        return;
    }
    transitionLifecycle_.observe(ownership ? std::optional(ownership->lifecycle) : std::nullopt);
    transitionLifecycle_.audit(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay());
}

std::optional<PlaybackTransitionOwnership> PlaybackTransportExecutor::observeMediaTransition()
{
    auto ownership = mediaTransitionOwnership();
    transitionLifecycle_.observe(ownership ? std::optional(ownership->lifecycle) : std::nullopt);
    return ownership;
}

} // namespace orvan
