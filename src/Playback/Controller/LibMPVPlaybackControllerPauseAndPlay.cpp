#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/PlaybackTransportExecutor.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include <algorithm>

// Play and pause: what the user sees changes at once, while what the engine
// is asked to do is left to frame stepping, a recovery reload or the
// position operation that owns the engine, or becomes a transport request
// from an anchor at the position the user sees.
namespace orvan {

void LibMPVPlaybackController::wirePauseAndPlayHooks()
{
    const auto weak = weak_from_this();
    stablePauseTransition_->requestPause = [weak] {
        if (const auto self = weak.lock()) {
            self->selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
            self->setPausedInternally(true);
        }
    };
    // A play request left to frame stepping resumes once the steps are done.
    frameStepping_->onDrained = [weak] {
        const auto self = weak.lock();
        if (self && self->core_->userFacingState() == UserFacingPlaybackState::playing
            && self->internalPlaybackState().as<StablePausedState>()) {
            self->setPausedInternally(false);
        }
    };
}

// MARK: - Requests

void LibMPVPlaybackController::setPaused(bool paused)
{
    selectUserFacingPlaybackState(paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    setPausedInternally(paused);
}

void LibMPVPlaybackController::setPausedInternally(bool paused)
{
    if (leftToFrameStepping(paused)) {
        return;
    }

    // A recovery reload, or a position operation, owns the engine: the
    // request is only recorded, and the owner settles into it.
    const auto recordWithoutTransport = [&] {
        tracking_.end();
        core_->editState().trackingRate.reset();
        core_->editState().direction = PlaybackDirection::forward;
        core_->editState().isPaused = paused;
    };
    if (mediaLoad().decoderRecoveryIsReloading()) {
        recordWithoutTransport();
        publishState();
        positionOperations().userFacingStateDidChange();
        return;
    }
    const auto anchor = currentTransportAnchor();
    if (positionOperations_ && positionOperations_->hasUserPositionOperation()) {
        recordWithoutTransport();
        publishState();
        // A running forward seek keeps the engine playing toward its target.
        const auto* scrub = positionOperations_->activeInteractive();
        if (!scrub || scrub->session.execution != InteractivePositionExecution::runningForwardSeek) {
            engine_->setFlag("pause", true);
        }
        positionOperations_->userFacingStateDidChange();
        return;
    }

    // Until the engine has loaded the file there is nothing to start: a
    // start now would seek and set decoder options on an engine in the
    // middle of its load, fail there, and leave a recovery behind that the
    // load's own pause cannot settle. The play shows only in what the user
    // sees, until the loaded file pauses as every loaded file does.
    if (!paused && mediaLoad().pendingURL() && !mediaLoad().fileIsLoaded()) {
        return;
    }
    if (!paused && pausesAtEndInsteadOfPlaying(anchor.position)) {
        return;
    }
    if (!paused) {
        positionOperations().supersedeForTransport("play");
        frameStepping_->cancel();
    }
    traceRequest(paused);

    // Tracking is left by its own operation, into the requested state.
    if (tracking_.rate()) {
        if (core_->state().url) {
            transportExecutor_->finishTracking(!paused, currentTransportAnchor());
        }
        return;
    }
    core_->setForcesPausedState(false);
    applyTransportRequest(paused ? PlaybackTransportMode::paused() : PlaybackTransportMode::primaryClock(core_->state().speed),
        false, anchor);
    core_->editState().position = positionProjection(std::nullopt).position;
    publishState();
    if (!paused) {
        scheduleHardwareDecodingRestoration();
    }
}

// Frame stepping finishes its steps first; what the user sees already says
// where it goes afterwards.
bool LibMPVPlaybackController::leftToFrameStepping(bool paused) const
{
    const auto& stepping = *frameStepping_;
    if (stepping.isWaitingForFrame()) {
        return core_->userFacingState() == (paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    }
    return !stepping.queue().isEmpty() && !paused && core_->userFacingState() == UserFacingPlaybackState::playing;
}

// Play where no picture follows the one shown (a still image, a clip of one
// picture, the last picture) or at the end of the media has nothing to play:
// it ends at once, as playing into the end does, paused at the end. The
// engine, asked to play there, would never report the movement the
// transport waits for.
bool LibMPVPlaybackController::pausesAtEndInsteadOfPlaying(double position)
{
    if (tracking_.rate() || !mediaLoad().fileIsLoaded() || !nothingFollows(position)) {
        return false;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "playback.playEndedAtEnd", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .state = PlaybackTraceStateSnapshot(core_->state()),
            .payload = { { "duration", core_->state().duration } },
        };
    });
    core_->editState().isAtEnd = true;
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    setPausedInternally(true);
    return true;
}

bool LibMPVPlaybackController::nothingFollows(double position) const
{
    if (ShownPicturePosition::isInLastPicture(position, core_->state().framesPerSecond.value_or(0), core_->state().duration)) {
        return true;
    }
    // A still image: one picture, and no time for it to last.
    return core_->state().hasVideo() && !(core_->state().duration > 0) && core_->state().estimatedFrameCount
        && *core_->state().estimatedFrameCount <= 1;
}

void LibMPVPlaybackController::traceRequest(bool paused)
{
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::intent, "playback.pauseRequested", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .state = PlaybackTraceStateSnapshot(core_->state()),
            .payload = { { "paused", paused } },
        };
    });
    if (!paused && trace.isEnabled()) {
        const auto fresh = currentTransportAnchor();
        const bool tracking = tracking_.rate().has_value();
        auto& neighbours = neighbouringFrameProvider();
        trace.playbackResumeRequested(tracking ? "tracking" : neighbours.traceResumeSource(), fresh.position,
            core_->state().position, tracking, tracking ? std::optional(fresh.position) : std::nullopt,
            playbackTraceOwnershipContext(core_->state().position, fresh.position, std::nullopt, std::nullopt,
                renderView_.framePresentationTraceSnapshot()));
    }
}

void LibMPVPlaybackController::selectUserFacingPlaybackState(UserFacingPlaybackState state)
{
    if (!core_->selectUserFacingState(state)) {
        return;
    }
    if (onUserFacingPlaybackStateChange_) {
        onUserFacingPlaybackStateChange_(state);
    }
    positionOperationStateDidChange();
}

// MARK: - The transport

// Where a new transport mode starts: the position the user sees, the frame
// drawn for it, and whether the engine already plays on from there.
PlaybackTransportAnchor LibMPVPlaybackController::currentTransportAnchor()
{
    const auto projection = positionProjection(std::nullopt);
    auto& movement = engineDrivenMovement();
    const auto source = movement.startupSource(projection.state, mediaSession().transport().state(),
        core_->authoritativePositionLineageID(), stablePauseTransition_->presentationIsHeld());
    return {
        .position = projection.position,
        .publicationSerial = renderView_.framePresentationTraceSnapshot().drawnPublicationSerial,
        .pipelineLineageID = movement.pipelineLineageID(),
        .origin = source == EngineDrivenPipelineSource::continuousPrimaryPipeline
            ? PlaybackTransportAnchor::Origin::engineProgress
            : PlaybackTransportAnchor::Origin::logicalPosition,
    };
}

PlaybackTransportAnchor LibMPVPlaybackController::applyTransportRequest(const PlaybackTransportMode& mode,
    bool applicationAllowsAudio, std::optional<PlaybackTransportAnchor> anchor)
{
    auto used = anchor ? *anchor : currentTransportAnchor();
    if (mediaLoad().decoderRecoveryIsReloading()) {
        return used;
    }
    const auto state = internalPlaybackState();
    if (const auto* engine = state.as<EngineDrivenPlaybackSession>();
        engine && mode.family() != PlaybackTransportFamily::primaryClock) {
        // Leaving the engine's clock, the playhead gets one last sample.
        observeEnginePresentation(used.position, engine->rate, scheduler_.now(), false);
    }
    // Forward movement handed over from the engine never starts behind the
    // playhead already shown.
    const auto rate = mode.rate();
    if (mode.family() == PlaybackTransportFamily::logicalClock && *rate > 0 && state.as<EngineDrivenPlaybackSession>()) {
        const auto& clock = engineDrivenMovement().presentationClock().snapshot();
        if (clock && clock->minimumPosition && used.position <= *clock->minimumPosition) {
            used.position = *clock->minimumPosition;
        }
    }
    mediaSession().transport().request(mode, used, applicationAllowsAudio);
    return used;
}

// MARK: - Frame navigation

void LibMPVPlaybackController::authoritativePositionSettled(double position, std::optional<std::uint64_t> serial)
{
    // Past the last picture the engine's clock runs on with the sound, which
    // may end after the media's duration; a frame lies within it.
    if (core_->state().duration > 0) {
        position = std::min(position, core_->state().duration);
    }
    core_->commitPosition(position, std::nullopt);
    if (serial) {
        neighbouringFrameProviderStablePublication_ = StablePublication { position, *serial };
        attemptFrameNavigationAnchorSettlement();
    }
}

// A single-frame step's anchor settles once its frame is on screen.
void LibMPVPlaybackController::attemptFrameNavigationAnchorSettlement()
{
    if (!neighbouringFrameProviderStablePublication_
        || renderView_.framePresentationTraceSnapshot().drawnPublicationSerial
            != neighbouringFrameProviderStablePublication_->serial) {
        return;
    }
    const auto& pending = stablePauseTransition_->pendingAnchor();
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::frameNavigation) {
        return;
    }
    const auto publication = *neighbouringFrameProviderStablePublication_;
    const auto settlement = *pending;
    neighbouringFrameProviderStablePublication_.reset();
    mainPresentation_->transferPresentation(FramePresentationHoldOwner::nativeFrameStep(),
        FramePresentationHoldOwner::settledPause(settlement.generation), std::nullopt);
    stablePauseTransition_->establishAnchor(settlement, publication.position, publication.serial,
        engineDrivenMovement().pipelineLineageID(), std::nullopt);
}

// MARK: - Queries and notifications

void LibMPVPlaybackController::positionOperationStateDidChange()
{
    publishDiagnostics();
}

void LibMPVPlaybackController::setScrubbing(bool scrubbing)
{
    if (!core_->setScrubbing(scrubbing)) {
        return;
    }
    positionOperationStateDidChange();
}

bool LibMPVPlaybackController::hasPendingFrameSteps() const
{
    return frameStepping_->hasPendingSteps();
}

const std::optional<EngineDrivenMovementConfirmation>& LibMPVPlaybackController::engineDrivenMovementConfirmation()
{
    return engineDrivenMovement().confirmation();
}

const std::optional<EngineDrivenConfirmedProgress>& LibMPVPlaybackController::engineDrivenConfirmedProgress()
{
    return engineDrivenMovement().confirmedProgress();
}

} // namespace orvan
