#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseHost.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/ShownPicturePosition.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Transport/Tracking/Tracking.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <algorithm>

// Play and pause: what the user sees changes at once, while what the engine
// is asked to do is left to frame stepping, a recovery reload or the
// position operation that owns the engine, or becomes a transport request
// from an anchor at the position the user sees.
namespace orvan {

void PlaybackPauseExecutor::wireHooks()
{
    const auto weak = callbackHold_;
    stablePause_->requestPause = [weak] {
        if (const auto self = weak.lock()) {
            self->selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
            self->setPausedInternally(true);
        }
    };
    // A play request left to frame stepping resumes once the steps are done.
    frameStepping_->onDrained = [weak] {
        const auto self = weak.lock();
        if (self && self->core_.userFacingState() == UserFacingPlaybackState::playing
            && self->projector_.internalPlaybackState().as<StablePausedState>()) {
            self->setPausedInternally(false);
        }
    };
    neighbouringFrames_->onAuthoritativePositionSettled = [weak](double position, std::optional<std::uint64_t> serial) {
        if (const auto self = weak.lock()) {
            self->authoritativePositionSettled(position, serial);
        }
    };
}

// MARK: - Requests

void PlaybackPauseExecutor::setPaused(bool paused)
{
    selectUserFacingPlaybackState(paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    setPausedInternally(paused);
}

void PlaybackPauseExecutor::setPausedInternally(bool paused)
{
    if (leftToFrameStepping(paused)) {
        return;
    }

    // A recovery reload, or a position operation, owns the engine: the
    // request is only recorded, and the owner settles into it.
    const auto recordWithoutTransport = [&] {
        tracking_.end();
        core_.editState().trackingRate.reset();
        core_.editState().direction = PlaybackDirection::forward;
        core_.editState().isPaused = paused;
    };
    if (mediaLoad_.decoderRecoveryIsReloading()) {
        recordWithoutTransport();
        components_.observationPublisher().publishState();
        components_.positionOperations().userFacingStateDidChange();
        return;
    }
    const auto anchor = currentTransportAnchor();
    auto* const operations = components_.madePositionOperations();
    if (operations && operations->hasUserPositionOperation()) {
        recordWithoutTransport();
        components_.observationPublisher().publishState();
        // A running forward seek keeps the engine playing toward its target.
        const auto* scrub = operations->activeInteractive();
        if (!scrub || scrub->session.execution != InteractivePositionExecution::runningForwardSeek) {
            engine_.setFlag("pause", true);
        }
        operations->userFacingStateDidChange();
        return;
    }

    // Until the engine has loaded the file there is nothing to start: a
    // start now would seek and set decoder options on an engine in the
    // middle of its load, fail there, and leave a recovery behind that the
    // load's own pause cannot settle. The play shows only in what the user
    // sees, until the loaded file pauses as every loaded file does.
    if (!paused && mediaLoad_.pendingURL() && !mediaLoad_.fileIsLoaded()) {
        return;
    }
    if (!paused && pausesAtEndInsteadOfPlaying(anchor.position)) {
        return;
    }
    if (!paused) {
        components_.positionOperations().supersedeForTransport("play");
        frameStepping_->cancel();
    }
    traceRequest(paused);

    // Tracking is left by its own operation, into the requested state.
    if (tracking_.rate()) {
        if (core_.state().url) {
            transport_.finishTracking(!paused, currentTransportAnchor());
        }
        return;
    }
    core_.setForcesPausedState(false);
    applyTransportRequest(paused ? PlaybackTransportMode::paused() : PlaybackTransportMode::primaryClock(core_.state().speed),
        false, anchor);
    core_.editState().position = projector_.positionProjection(std::nullopt).position;
    components_.observationPublisher().publishState();
    if (!paused) {
        components_.hardwareDecodingRestoration().schedule();
    }
}

// Frame stepping finishes its steps first; what the user sees already says
// where it goes afterwards.
bool PlaybackPauseExecutor::leftToFrameStepping(bool paused) const
{
    const auto& stepping = *frameStepping_;
    if (stepping.isWaitingForFrame()) {
        return core_.userFacingState() == (paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    }
    return !stepping.queue().isEmpty() && !paused && core_.userFacingState() == UserFacingPlaybackState::playing;
}

// Play where no picture follows the one shown (a still image, a clip of one
// picture, the last picture) or at the end of the media has nothing to play:
// it ends at once, as playing into the end does, paused at the end. The
// engine, asked to play there, would never report the movement the
// transport waits for.
bool PlaybackPauseExecutor::pausesAtEndInsteadOfPlaying(double position)
{
    if (tracking_.rate() || !mediaLoad_.fileIsLoaded() || !nothingFollows(position)) {
        return false;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "playback.playEndedAtEnd", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .state = PlaybackTraceStateSnapshot(core_.state()),
            .payload = { { "duration", core_.state().duration } },
        };
    });
    core_.editState().isAtEnd = true;
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    setPausedInternally(true);
    return true;
}

bool PlaybackPauseExecutor::nothingFollows(double position) const
{
    const auto& state = core_.state();
    if (ShownPicturePosition::isInLastPicture(position, state.framesPerSecond.value_or(0), state.duration)) {
        return true;
    }
    // A still image: one picture, and no time for it to last.
    return state.hasVideo() && !(state.duration > 0) && state.estimatedFrameCount && *state.estimatedFrameCount <= 1;
}

void PlaybackPauseExecutor::traceRequest(bool paused)
{
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::intent, "playback.pauseRequested", [&] {
        return PlaybackTraceEvent {
            .position = core_.state().position,
            .state = PlaybackTraceStateSnapshot(core_.state()),
            .payload = { { "paused", paused } },
        };
    });
    if (!paused && trace.isEnabled()) {
        const auto fresh = currentTransportAnchor();
        const bool tracking = tracking_.rate().has_value();
        trace.playbackResumeRequested(tracking ? "tracking" : neighbouringFrames_->traceResumeSource(), fresh.position,
            core_.state().position, tracking, tracking ? std::optional(fresh.position) : std::nullopt,
            host_.traceOwnershipContext(core_.state().position, fresh.position));
    }
}

void PlaybackPauseExecutor::selectUserFacingPlaybackState(UserFacingPlaybackState state)
{
    if (!core_.selectUserFacingState(state)) {
        return;
    }
    host_.userFacingStateChanged(state);
    components_.observationPublisher().publishDiagnostics();
}

void PlaybackPauseExecutor::setScrubbing(bool scrubbing)
{
    if (!core_.setScrubbing(scrubbing)) {
        return;
    }
    components_.observationPublisher().publishDiagnostics();
}

bool PlaybackPauseExecutor::hasPendingFrameSteps() const { return frameStepping_->hasPendingSteps(); }

// MARK: - The transport

PlaybackTransportAnchor PlaybackPauseExecutor::currentTransportAnchor()
{
    const auto projection = projector_.positionProjection(std::nullopt);
    auto& movement = *engineDrivenMovement_;
    const auto source = movement.startupSource(projection.state, components_.mediaSession().transport().state(),
        core_.authoritativePositionLineageID(), stablePause_->presentationIsHeld());
    return {
        .position = projection.position,
        .publicationSerial = renderView_.framePresentationTraceSnapshot().drawnPublicationSerial,
        .pipelineLineageID = movement.pipelineLineageID(),
        .origin = source == EngineDrivenPipelineSource::continuousPrimaryPipeline
            ? PlaybackTransportAnchor::Origin::engineProgress
            : PlaybackTransportAnchor::Origin::logicalPosition,
    };
}

PlaybackTransportAnchor PlaybackPauseExecutor::applyTransportRequest(const PlaybackTransportMode& mode,
    bool applicationAllowsAudio, std::optional<PlaybackTransportAnchor> anchor)
{
    auto used = anchor ? *anchor : currentTransportAnchor();
    if (mediaLoad_.decoderRecoveryIsReloading()) {
        return used;
    }
    const auto state = projector_.internalPlaybackState();
    if (const auto* engine = state.as<EngineDrivenPlaybackSession>();
        engine && mode.family() != PlaybackTransportFamily::primaryClock) {
        // Leaving the engine's clock, the playhead gets one last sample.
        host_.observeEnginePresentation(used.position, engine->rate, scheduler_.now(), false);
    }
    // Forward movement handed over from the engine never starts behind the
    // playhead already shown.
    const auto rate = mode.rate();
    if (mode.family() == PlaybackTransportFamily::logicalClock && *rate > 0 && state.as<EngineDrivenPlaybackSession>()) {
        const auto& clock = engineDrivenMovement_->presentationClock().snapshot();
        if (clock && clock->minimumPosition && used.position <= *clock->minimumPosition) {
            used.position = *clock->minimumPosition;
        }
    }
    components_.mediaSession().transport().request(mode, used, applicationAllowsAudio);
    return used;
}

// MARK: - Frame navigation

void PlaybackPauseExecutor::authoritativePositionSettled(double position, std::optional<std::uint64_t> serial)
{
    // Past the last picture the engine's clock runs on with the sound, which
    // may end after the media's duration; a frame lies within it.
    if (core_.state().duration > 0) {
        position = std::min(position, core_.state().duration);
    }
    core_.commitPosition(position, std::nullopt);
    if (serial) {
        frameNavigationPublication_ = StablePublication { position, *serial };
        attemptFrameNavigationAnchorSettlement();
    }
}

void PlaybackPauseExecutor::attemptFrameNavigationAnchorSettlement()
{
    if (!frameNavigationPublication_
        || renderView_.framePresentationTraceSnapshot().drawnPublicationSerial != frameNavigationPublication_->serial) {
        return;
    }
    const auto& pending = stablePause_->pendingAnchor();
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::frameNavigation) {
        return;
    }
    const auto publication = *frameNavigationPublication_;
    const auto settlement = *pending;
    frameNavigationPublication_.reset();
    presentation_->transferPresentation(FramePresentationHoldOwner::nativeFrameStep(),
        FramePresentationHoldOwner::settledPause(settlement.generation), std::nullopt);
    stablePause_->establishAnchor(settlement, publication.position, publication.serial,
        engineDrivenMovement_->pipelineLineageID(), std::nullopt);
}

} // namespace orvan
