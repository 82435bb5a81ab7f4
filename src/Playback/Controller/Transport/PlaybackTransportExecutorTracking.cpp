/*
 * Turns requests for speed, tracking rate, a new tracking origin and the end of tracking into
 * edits of the playback state and requests to the transport. A request usually records what the
 * user should see first, then leaves the move to an operation that already owns the engine or asks
 * the pause executor to apply a new transport mode. A value in tracking_.rate() marks tracking as
 * under way; setTrackingRate selects it and finishTracking ends it. The engine's clock and the
 * logical clock are moved in different ways, so several paths branch on the family of the
 * transport's stable or target mode.
 */
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Transport/Tracking/Tracking.hpp"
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

double PlaybackTransportExecutor::requestedTransportRate()
{
    return components_.mediaSession().transport().stableOrTargetMode().rate().value_or(0);
}

// Reads the mode the transport is in or heads for, so a start still on its way to the engine's
// clock already counts. Ordinary playback belongs to the same family, which is why setSpeed can
// ask this outside tracking.
bool PlaybackTransportExecutor::trackingUsesDirectPlayback()
{
    return components_.mediaSession().transport().stableOrTargetMode().family() == PlaybackTransportFamily::primaryClock;
}

// Goes by the internal playback state, not the mode headed for: a transition is goal-directed
// whichever clock it leads to. A state that is none of the three, such as a stable pause, has no
// regime.
std::optional<PlaybackMovementRegime> PlaybackTransportExecutor::movementRegime() const
{
    const auto state = projector_.internalPlaybackState();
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

void PlaybackTransportExecutor::setSpeed(double rate)
{
    // Not a speed at all: the engine would refuse it or stand still.
    if (!std::isfinite(rate) || rate <= 0) {
        return;
    }
    // Clamped before anything is stored, so the preference, the published speed and the rate given
    // to the engine are the same number.
    rate = std::clamp(rate, MPVEngineDialect::minimumSpeed, MPVEngineDialect::maximumSpeed);
    // Dropped whole while tracking: the preferred speed is left alone too, so finishTracking
    // resumes at the one set before tracking.
    if (core_->userFacingState() == UserFacingPlaybackState::tracking) {
        return;
    }
    recordTransportRateChange(rate);
    core_->setPreferredSpeed(rate);
    // An unchanged speed is not published again, but the steps below still run, so the transport
    // or the engine gets the rate either way.
    if (core_->state().speed != rate) {
        core_->editState().speed = rate;
        components_.observationPublisher().publishState();
    }
    // The operation's resume plays at the preferred speed.
    if (const auto* operations = components_.madePositionOperations(); operations && operations->hasActiveOperation()) {
        return;
    }
    // Playing, or about to, the new speed is a transport request. Paused, only the engine property
    // is written: setSpeed(1.5) in a pause leaves it paused.
    if (trackingUsesDirectPlayback()) {
        components_.pauseExecutor().applyTransportRequest(PlaybackTransportMode::primaryClock(rate), false, std::nullopt);
    } else {
        // So the next play starts at this speed.
        engine_.writeRate("speed", rate);
    }
}

// Has to run before the caller applies its transport request: the old rate is read from the
// transport's stable or target mode, which that request changes.
void PlaybackTransportExecutor::recordTransportRateChange(double rate)
{
    auto& trace = PlaybackTrace::shared();
    if (!trace.isEnabled()) {
        return;
    }
    const double oldRate = requestedTransportRate();
    // Compares signed rates: 1 to -1 differs by 2 and is recorded, while two rates 1e-10 apart
    // count as the same request and leave no event.
    if (!(std::abs(rate - oldRate) > rateChangeTolerance)) {
        return;
    }
    const auto mode = components_.mediaSession().transport().stableOrTargetMode();
    const auto generation = components_.mediaSession().transport().transportGeneration().rawValue();
    const auto* pipeline = renderView_.framePipeline();
    const auto drawn = renderView_.framePresentationTraceSnapshot().drawnPublicationSerial;
    const auto latest = pipeline ? pipeline->latestFramePublicationSerial() : 0;
    // A position needs both a pipeline and a serial. Without a pipeline the latest serial is
    // recorded as 0 and both sampled positions as null.
    const auto sampled = [pipeline](std::optional<std::uint64_t> serial) {
        return pipeline && serial ? pipeline->sampledPosition(serial, std::nullopt) : std::nullopt;
    };
    const auto observedPosition = components_.observationPublisher().lastObservedEnginePosition();
    PlaybackTraceEvent event { .position = observedPosition };
    event.payload = {
        { "oldRate", oldRate },
        { "newRate", rate },
        { "transportMode", rawValue(mode.family()) },
        { "enginePositionAtRequest", traceValueOrNull(observedPosition) },
        { "drawnSerialAtRequest", traceValueOrNull(drawn) },
        { "drawnPositionAtRequest", traceValueOrNull(sampled(drawn)) },
        { "latestSerialAtRequest", latest },
        { "latestPositionAtRequest", traceValueOrNull(sampled(latest)) },
        { "transportGeneration", generation },
    };
    trace.record(PlaybackTraceCategory::intent, "transport.rateChanged", std::move(event));
}

// MARK: - Entering and changing tracking

void PlaybackTransportExecutor::setTrackingRate(double rate)
{
    if (!std::isfinite(rate)) {
        return;
    }
    // Rate 0 or no media cannot track. Tracking under way with media ends in a pause at the
    // current anchor; under way without media nothing changes; with no tracking it is a plain
    // pause.
    if (!core_->state().url || rate == 0) {
        if (tracking_.rate()) {
            if (core_->state().url) {
                finishTracking(false, components_.pauseExecutor().currentTransportAnchor());
            }
            return;
        }
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        components_.pauseExecutor().setPausedInternally(true);
        return;
    }

    auto anchor = components_.pauseExecutor().currentTransportAnchor();
    // Tracking never starts against the end it moves toward.
    const auto preview = renderView_.drawnStepPreview();
    // The picture of a step preview may stand elsewhere than the transport's anchor, so the end
    // check goes by what is on screen.
    const double from = preview ? preview->sampledPosition : anchor.position;
    // With a duration of 60, rate 2 from 60 and rate -2 from 0 become a pause, while rate -2 from
    // 60 goes ahead. A duration of 0 leaves the forward end unchecked.
    if ((rate < 0 && from <= 0) || (rate > 0 && core_->state().duration > 0 && from >= core_->state().duration)) {
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        components_.pauseExecutor().setPausedInternally(true);
        return;
    }

    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::tracking);
    // Recorded ahead of the early returns below, so the rate, direction and unpaused state are in
    // place even when no transport request is made.
    tracking_.select(rate);
    core_->editState().trackingRate = rate;
    core_->editState().direction = rate < 0 ? PlaybackDirection::backward : PlaybackDirection::forward;
    core_->editState().isPaused = false;
    core_->editState().isAtEnd = false;

    // The transport is left alone during a recovery reload; the position operations are only told
    // that the user-facing state changed.
    if (mediaLoad_.coordinator().decoderRecoveryIsReloading()) {
        components_.observationPublisher().publishState();
        components_.positionOperations().userFacingStateDidChange();
        return;
    }
    // The operation that owns the engine resumes tracking from the position
    // it prepares once it settles.
    if (auto* operations = components_.madePositionOperations(); operations && operations->hasUserPositionOperation()) {
        components_.observationPublisher().publishState();
        // The engine is held although the state says it is not paused: the user sees tracking
        // while the operation is still preparing its position.
        engine_.setFlag("pause", true);
        operations->userFacingStateDidChange();
        return;
    }
    components_.positionOperations().supersedeForTransport("tracking");

    // A step preview on screen is where tracking starts.
    if (frameStepping_->isWaitingForFrame()) {
        // When no preview can be taken, the step is cancelled and the anchor read from the
        // transport above stands.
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
    // beginTransition forces the paused state for a step; it is released before the transport is
    // asked to move.
    core_->setForcesPausedState(false);
    components_.pauseExecutor().applyTransportRequest(tracking_.transportMode(rate), true, anchor);
    components_.observationPublisher().publishState();
}

// MARK: - Moving the origin

void PlaybackTransportExecutor::rebaseTracking(double position)
{
    if (!std::isfinite(position)) {
        return;
    }
    const auto rate = tracking_.rate();
    if (!rate) {
        host_.seek(position, true);
        return;
    }
    // One clamped position serves every path below, so the engine, the movement and the published
    // state agree on the origin.
    const double p = PlaybackPolicy::clampedSeek(position, core_->state().duration);
    if (mediaLoad_.coordinator().decoderRecoveryIsReloading()) {
        components_.positionOperations().seek(p, true);
        return;
    }

    auto& transport = components_.mediaSession().transport();
    if (trackingUsesDirectPlayback()) {
        // A start still on its way is restarted from the new origin; a
        // running or settled one is moved by a seek.
        if (engineDrivenMovement_->startup().activeToken() && !transport.state().isStable()) {
            transport.restartHandoff(logicalAnchor(p), false);
        } else {
            host_.seek(p, true);
        }
    } else {
        auto& movement = *components_.appDrivenMovement();
        // Taken before the continuation request and the rebase, so the engine seek further down
        // depends on how the movement stood when the call came in.
        const bool wasActive = movement.isActive();
        // A movement that is not ready is given the new origin through the transport as well, at
        // the rate tracking already has.
        if (!movement.isReady()) {
            transport.requestPositionContinuation(PlaybackTransportMode::logicalClock(*rate), logicalAnchor(p), true);
        }
        rebaseApplicationPosition(p);
        // Sound alone plays on the engine: it has to be moved there too.
        if (core_->state().isAudioOnly() && wasActive && movement.isReady() && engine_.handle()) {
            engine_.commands().command("seek", { DecimalText::shortest(p), "absolute+exact" }, engine_.takeAsyncRequestID());
        }
    }

    // Both clocks end here: the new origin is shown at once, without waiting for the engine to
    // report it.
    core_->editState().position = p;
    core_->commitPosition(p, std::nullopt);
    core_->editState().isAtEnd = false;
    components_.observationPublisher().publishState();
}

// Writes the position even when the movement is inactive, but notifies only an active one.
// Clamping a second time does not alter a position rebaseTracking has already clamped.
void PlaybackTransportExecutor::rebaseApplicationPosition(double position)
{
    const double p = PlaybackPolicy::clampedSeek(position, core_->state().duration);
    core_->editState().position = p;
    auto& movement = *components_.appDrivenMovement();
    if (!movement.isActive()) {
        return;
    }
    if (tracking_.rate()) {
        core_->commitPosition(p, std::nullopt);
    }
    movement.logicalPositionChanged(p);
}

// MARK: - Leaving tracking

PlaybackPositionAuthority PlaybackTransportExecutor::finishTracking(bool resumePlayback,
    const PlaybackTransportAnchor& anchor)
{
    components_.pauseExecutor().selectUserFacingPlaybackState(resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
    // The operation that owns the engine settles into the request.
    if (const auto* operations = components_.madePositionOperations(); operations && operations->hasUserPositionOperation()) {
        // No transport request is made here and the anchor goes unused; the operation decides
        // where playback settles.
        tracking_.end();
        components_.pauseExecutor().setPausedInternally(!resumePlayback);
        return PlaybackPositionAuthority::engine;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "tracking.ended", [&] {
        return PlaybackTraceEvent {
            .position = core_->state().position,
            .requestedPosition = anchor.position,
            .payload = { { "resumePlayback", resumePlayback } },
        };
    });
    // Read before the transport request below changes the state; the return value tells the caller
    // which side held the position while tracking ran.
    const bool wasAppDriven = projector_.internalPlaybackState().as<AppDrivenPlaybackSession>() != nullptr;
    tracking_.end();
    // Resuming uses the preferred speed, not the tracking rate: with a preference of 1.5, tracking
    // at -4 resumes forward at 1.5.
    components_.pauseExecutor().applyTransportRequest(
        resumePlayback ? PlaybackTransportMode::primaryClock(core_->preferredSpeed()) : PlaybackTransportMode::paused(), false,
        anchor);
    core_->editState().trackingRate.reset();
    core_->editState().position = anchor.position;
    core_->editState().direction = PlaybackDirection::forward;
    core_->editState().isPaused = !resumePlayback;
    // An anchor of 60 in a duration of 60 is at the end; with a duration of 0 it never is.
    core_->editState().isAtEnd = core_->state().duration > 0 && anchor.position >= core_->state().duration;
    components_.observationPublisher().publishState();
    return wasAppDriven ? PlaybackPositionAuthority::application : PlaybackPositionAuthority::engine;
}

// Without tracking this is an ordinary pause or resume; with tracking but no media it does
// nothing.
void PlaybackTransportExecutor::stopTracking(bool paused)
{
    if (!tracking_.rate()) {
        components_.pauseExecutor().setPaused(paused);
    } else if (core_->state().url) {
        finishTracking(!paused, components_.pauseExecutor().currentTransportAnchor());
    }
}

PlaybackPositionAuthority PlaybackTransportExecutor::endTracking(double, bool resumePlayback)
{
    if (!core_->state().url) {
        return PlaybackPositionAuthority::engine;
    }
    return finishTracking(resumePlayback, components_.pauseExecutor().currentTransportAnchor());
}

void PlaybackTransportExecutor::pauseAtPreparedPosition(double position)
{
    // Ends at the prepared position, where setTrackingRate(0) would end at the transport's current
    // anchor. Without tracking or media the position goes unused and only the pause is applied.
    if (tracking_.rate() && core_->state().url) {
        finishTracking(false, logicalAnchor(position));
        return;
    }
    components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
    components_.pauseExecutor().setPausedInternally(true);
}

} // namespace orvan
