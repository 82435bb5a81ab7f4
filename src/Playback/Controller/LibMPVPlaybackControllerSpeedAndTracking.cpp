/*
 * Turns requests for speed and tracking into transport requests, and moves the origin while
 * tracking runs. Whether tracking is on is read from tracking_.rate(), and which clock carries it
 * from the transport mode's family. A position operation or a reloading decoder that has the
 * engine goes first: the user's choice is then only noted, and the operation is told or settles
 * into it later. The ways out of tracking meet in finishTracking(), which takes the anchor to stop
 * or resume at. Core state is edited along the way and then published.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

// Ordinary playback runs at the preferred speed; tracking moves at a signed
// rate the user chose, under the engine's clock where the engine plays the
// rate itself and under the logical clock otherwise. Leaving tracking always
// lands in ordinary playback at the preferred speed or in a pause.
namespace orvan {

namespace {

// Rates that differ by less are the same request.
constexpr double rateChangeTolerance = 1e-9;

// A position the program chose, with nothing known of its frame.
PlaybackTransportAnchor logicalAnchor(double position)
{
    return { .position = position, .origin = PlaybackTransportAnchor::Origin::logicalPosition };
}

} // namespace

// MARK: - Queries

double LibMPVPlaybackController::requestedTransportRate()
{
    // During a change of mode this is the rate being headed for, not the one still running. A mode
    // without a rate, such as a pause, gives 0.
    return mediaSession().transport().stableOrTargetMode().rate().value_or(0);
}

// True for ordinary play on the engine's clock as well as for tracking, which setSpeed() relies on
// to tell whether a new speed must be applied at once.
bool LibMPVPlaybackController::trackingUsesDirectPlayback()
{
    return mediaSession().transport().stableOrTargetMode().family() == PlaybackTransportFamily::primaryClock;
}

// Read from what actually runs, not from the requested mode: a transition counts as goal-directed
// whatever it leads to, and no session at all gives no regime.
std::optional<PlaybackMovementRegime> LibMPVPlaybackController::movementRegime() const
{
    const auto state = internalPlaybackState();
    if (state.as<EngineDrivenPlaybackSession>()) {
        return PlaybackMovementRegime::primaryClock;
    }
    if (state.as<AppDrivenPlaybackSession>()) {
        return PlaybackMovementRegime::logicalClock;
    }
    if (state.as<PlaybackTransition>()) {
        return PlaybackMovementRegime::goalDirected;
    }
    return std::nullopt;
}

// MARK: - Speed

void LibMPVPlaybackController::setSpeed(double rate)
{
    // Not a speed at all: the engine would refuse it or stand still.
    if (!std::isfinite(rate) || rate <= 0) {
        return;
    }
    // Safe only after the test above, as clamping would let a NaN through unchanged.
    rate = std::clamp(rate, MPVEngineDialect::minimumSpeed, MPVEngineDialect::maximumSpeed);
    // Tracking has a rate of its own, so the call is dropped whole: the preferred speed for a
    // later resume stays as it was, too.
    if (core_->userFacingState() == UserFacingPlaybackState::tracking) {
        return;
    }
    // Has to come before the request is applied, while the transport still reports the old rate.
    recordTransportRateChange(rate);
    core_->setPreferredSpeed(rate);
    if (core_->state().speed != rate) {
        core_->editState().speed = rate;
        publishState();
    }
    // The operation's resume plays at the preferred speed.
    if (positionOperations_ && positionOperations_->hasActiveOperation()) {
        return;
    }
    if (trackingUsesDirectPlayback()) {
        applyTransportRequest(PlaybackTransportMode::primaryClock(rate), false, std::nullopt);
    } else {
        // So the next play starts at this speed.
        engine_->writeRate("speed", rate);
    }
}

// Gathers what was on screen and what was newest at the moment of the request. The drawn serial
// and the latest one differ when a published frame has not been drawn yet, so both are kept with
// their positions.
void LibMPVPlaybackController::recordTransportRateChange(double rate)
{
    auto& trace = PlaybackTrace::shared();
    if (!trace.isEnabled()) {
        return;
    }
    const double oldRate = requestedTransportRate();
    // A change from 1.5 to 1.75 is recorded, one from 1.5 to 1.5000000001 is not.
    if (!(std::abs(rate - oldRate) > rateChangeTolerance)) {
        return;
    }
    const auto mode = mediaSession().transport().stableOrTargetMode();
    const auto generation = mediaSession().transport().transportGeneration().rawValue();
    const auto* pipeline = renderView_.framePipeline();
    const auto drawn = renderView_.framePresentationTraceSnapshot().drawnPublicationSerial;
    const auto latest = pipeline ? pipeline->latestFramePublicationSerial() : 0;
    // Gives no position when the pipeline or the serial is missing, so the trace shows null and
    // not a made-up zero.
    const auto sampled = [pipeline](std::optional<std::uint64_t> serial) {
        return pipeline && serial ? pipeline->sampledPosition(serial, std::nullopt) : std::nullopt;
    };
    PlaybackTraceEvent event { .position = observationPublisher_->lastObservedEnginePosition() };
    event.payload = {
        { "oldRate", oldRate },
        { "newRate", rate },
        { "transportMode", rawValue(mode.family()) },
        { "enginePositionAtRequest", traceValueOrNull(observationPublisher_->lastObservedEnginePosition()) },
        { "drawnSerialAtRequest", traceValueOrNull(drawn) },
        { "drawnPositionAtRequest", traceValueOrNull(sampled(drawn)) },
        { "latestSerialAtRequest", latest },
        { "latestPositionAtRequest", traceValueOrNull(sampled(latest)) },
        { "transportGeneration", generation },
    };
    trace.record(PlaybackTraceCategory::intent, "transport.rateChanged", std::move(event));
}

// MARK: - Entering and changing tracking

void LibMPVPlaybackController::setTrackingRate(double rate)
{
    if (!std::isfinite(rate)) {
        return;
    }
    // A rate of 0 means stop: running tracking ends in a pause where it stands, and without
    // tracking this is a plain pause. With tracking selected but no media loaded, nothing is done.
    if (!core_->state().url || rate == 0) {
        if (tracking_.rate()) {
            if (core_->state().url) {
                finishTracking(false, currentTransportAnchor());
            }
            return;
        }
        selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        setPausedInternally(true);
        return;
    }

    auto anchor = currentTransportAnchor();
    // Tracking never starts against the end it moves toward.
    const auto preview = renderView_.drawnStepPreview();
    // A drawn step preview is what the user sees, so the limits are checked against its position
    // and not the transport's.
    const double from = preview ? preview->sampledPosition : anchor.position;
    // With a duration of 100 and a start at 100, a rate of 2 only pauses, while -2 starts moving
    // back. An unknown duration of 0 sets no forward limit.
    if ((rate < 0 && from <= 0) || (rate > 0 && core_->state().duration > 0 && from >= core_->state().duration)) {
        selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        setPausedInternally(true);
        return;
    }

    // Selected before the early returns below, so an operation that resumes later finds tracking
    // as the user's choice.
    selectUserFacingPlaybackState(UserFacingPlaybackState::tracking);
    tracking_.select(rate);
    core_->editState().trackingRate = rate;
    core_->editState().direction = rate < 0 ? PlaybackDirection::backward : PlaybackDirection::forward;
    core_->editState().isPaused = false;
    core_->editState().isAtEnd = false;

    // No transport request is made while the decoder reloads; the position operations are told of
    // the choice instead.
    if (mediaLoad().decoderRecoveryIsReloading()) {
        publishState();
        positionOperations().userFacingStateDidChange();
        return;
    }
    // The operation that owns the engine resumes tracking from the position
    // it prepares once it settles.
    if (positionOperations_ && positionOperations_->hasUserPositionOperation()) {
        publishState();
        // The engine is kept still while the operation prepares its position, although the
        // published state already says that playback moves.
        engine_->setFlag("pause", true);
        positionOperations_->userFacingStateDidChange();
        return;
    }
    positionOperations().supersedeForTransport("tracking");

    // A step preview on screen is where tracking starts.
    if (frameStepping_->isWaitingForFrame()) {
        // The preview's own anchor replaces the one read above, so tracking starts from the
        // picture on screen. If there is none to take, the waiting step is cancelled, since its
        // frame would arrive in the middle of the movement.
        if (const auto taken = renderView_.takeStepPreviewForTracking()) {
            anchor = *taken;
            frameStepping_->handOffToTracking();
        } else {
            frameStepping_->cancel();
        }
    } else {
        frameStepping_->cancel();
    }

    recordTransportRateChange(rate);
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "tracking.rateRequested",
        [&] { return PlaybackTraceEvent { .position = anchor.position, .payload = { { "rate", rate } } }; });
    core_->setForcesPausedState(false);
    // Everything that could still claim the position, an operation or a frame step, has been ended
    // by now, so the anchor passed here is the only origin.
    applyTransportRequest(tracking_.transportMode(rate), true, anchor);
    publishState();
}

// MARK: - Moving the origin

void LibMPVPlaybackController::rebaseTracking(double position)
{
    if (!std::isfinite(position)) {
        return;
    }
    const auto rate = tracking_.rate();
    // Without tracking there is no movement to rebase, and the call is an ordinary seek.
    if (!rate) {
        seek(position, true);
        return;
    }
    const double p = PlaybackPolicy::clampedSeek(position, core_->state().duration);
    // The reload takes the new position as a seek of its own, so the state edits at the end are
    // skipped.
    if (mediaLoad().decoderRecoveryIsReloading()) {
        positionOperations().seek(p, true);
        return;
    }

    auto& transport = mediaSession().transport();
    if (trackingUsesDirectPlayback()) {
        // A start still on its way is restarted from the new origin; a
        // running or settled one is moved by a seek.
        if (engineDrivenMovement().startup().activeToken() && !transport.state().isStable()) {
            transport.restartHandoff(logicalAnchor(p), false);
        } else {
            seek(p, true);
        }
    } else {
        auto& movement = appDrivenMovement();
        // Read before the continuation request, so a movement started by that request does not
        // count as one that was already running and gets no extra seek.
        const bool wasActive = movement.isActive();
        if (!movement.isReady()) {
            // A movement that is not ready yet cannot simply be shifted; its start is asked for
            // again from the new origin.
            transport.requestPositionContinuation(PlaybackTransportMode::logicalClock(*rate), logicalAnchor(p), true);
        }
        rebaseApplicationPosition(p);
        // Sound alone plays on the engine: it has to be moved there too.
        if (core_->state().isAudioOnly() && wasActive && movement.isReady() && engine_->handle()) {
            // The flags make the engine count from the start of the file and seek precisely
            // instead of to a nearby keyframe. The command goes through the worker with a request
            // ID of its own, so this call does not wait for the result.
            commandWorker().command("seek", { DecimalText::shortest(p), "absolute+exact" }, engine_->takeAsyncRequestID());
        }
    }

    core_->editState().position = p;
    // No pipeline lineage is given, because the position was chosen and no decoded frame stands
    // behind it yet.
    core_->commitPosition(p, std::nullopt);
    core_->editState().isAtEnd = false;
    publishState();
}

void LibMPVPlaybackController::rebaseApplicationPosition(double position)
{
    // Clamped here as well, since callers other than rebaseTracking() may bring a raw position.
    const double p = PlaybackPolicy::clampedSeek(position, core_->state().duration);
    core_->editState().position = p;
    auto& movement = appDrivenMovement();
    // With no movement running only the shown position changes; nothing is committed.
    if (!movement.isActive()) {
        return;
    }
    if (tracking_.rate()) {
        core_->commitPosition(p, std::nullopt);
    }
    // Told last, so the movement finds the core already at the new position.
    movement.logicalPositionChanged(p);
}

// MARK: - Leaving tracking

PlaybackPositionAuthority LibMPVPlaybackController::finishTracking(bool resumePlayback,
    const PlaybackTransportAnchor& anchor)
{
    // Comes first on every path, so an operation that settles later finds the play or pause the
    // user asked for.
    selectUserFacingPlaybackState(resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
    // The operation that owns the engine settles into the request.
    if (positionOperations_ && positionOperations_->hasUserPositionOperation()) {
        // Here the anchor is not used and no transport request is made: the operation decides the
        // position, so the engine keeps the authority over it.
        tracking_.end();
        setPausedInternally(!resumePlayback);
        return PlaybackPositionAuthority::engine;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "tracking.ended", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .requestedPosition = anchor.position,
            .payload = { { "resumePlayback", resumePlayback } },
        };
    });
    // Read before the request below replaces the running session. It decides the result: after
    // app-driven movement the position is the application's, otherwise the engine's.
    const bool wasAppDriven = internalPlaybackState().as<AppDrivenPlaybackSession>() != nullptr;
    tracking_.end();
    // Resuming uses the preferred speed, not the tracking rate: after tracking at -4 with a
    // preferred speed of 1.5, playback goes forward at 1.5.
    applyTransportRequest(
        resumePlayback ? PlaybackTransportMode::primaryClock(core_->preferredSpeed()) : PlaybackTransportMode::paused(), false,
        anchor);
    core_->editState().trackingRate.reset();
    core_->editState().position = anchor.position;
    core_->editState().direction = PlaybackDirection::forward;
    core_->editState().isPaused = !resumePlayback;
    // With a duration of 100, an anchor at 100 is the end and one at 99.9 is not. With an unknown
    // duration of 0 the end is never assumed.
    core_->editState().isAtEnd = core_->state().duration > 0 && anchor.position >= core_->state().duration;
    publishState();
    return wasAppDriven ? PlaybackPositionAuthority::application : PlaybackPositionAuthority::engine;
}

// Not tracking, this is a plain pause or play; tracking without media, it does nothing.
void LibMPVPlaybackController::stopTracking(bool paused)
{
    if (!tracking_.rate()) {
        setPaused(paused);
    } else if (core_->state().url) {
        finishTracking(!paused, currentTransportAnchor());
    }
}

// The position passed in is not used: tracking ends where the transport's current anchor says it
// stands.
PlaybackPositionAuthority LibMPVPlaybackController::endTracking(double, bool resumePlayback)
{
    if (!core_->state().url) {
        return PlaybackPositionAuthority::engine;
    }
    return finishTracking(resumePlayback, currentTransportAnchor());
}

// Here the given position does become the anchor, so tracking stops exactly there. Without
// tracking it is not used, and playback pauses where it is.
void LibMPVPlaybackController::pauseAtPreparedPosition(double position)
{
    if (tracking_.rate() && core_->state().url) {
        finishTracking(false, logicalAnchor(position));
        return;
    }
    selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    setPausedInternally(true);
}

} // namespace orvan
