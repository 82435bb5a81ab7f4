/*
 * Works out on demand which component owns the playback, and from that the position and clock the
 * playhead is drawn from. A transition's owner is looked for first, and the stable transport mode
 * counts only when there is none. The position is then taken from the source that fits the state,
 * and the presentation adds a clock and a lower bound to it. Samples that were really drawn come
 * back through playheadPresented and feed the bounds used for later drawing.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Platform/Log.hpp"
#include "Playback/Controller/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/PlaybackTransportExecutor.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"

#include <cmath>
#include <utility>

// Where the playback is and how the playhead moves: the internal state
// derived from the transport and the stable pause, the one authoritative
// position, and the description the controls draw the playhead from.
namespace orvan {

namespace {

} // namespace

// What a broken invariant reads as: still settling, never a crash. Said once.
InternalPlaybackState LibMPVPlaybackController::unsettled(std::string_view fault)
{
    // One flag serves both faults: once either has been logged, the other stays silent too while
    // the flag is set.
    if (!reportedUnsettledState_) {
        reportedUnsettledState_ = true;
        Log::write(std::string("playback state without an owner: ") + std::string(fault));
    }
    // A transition matches neither the engine-driven nor the app-driven state, so
    // positionProjection hands on no engine reading for it and leaves the app-driven movement
    // alone.
    return InternalPlaybackState::transitioning({ 0, PlaybackTransitionOperation::transportHandoff(),
        PlaybackTransitionDestination::pausedAnchor() });
}

InternalPlaybackState LibMPVPlaybackController::derivedInternalPlaybackState()
{
    // Ownership comes before the mode because a transport can already be stably paused while its
    // anchor is still settling. Read the other way round, that ordinary case would end in the
    // unsettled fallback below.
    if (const auto ownership = currentTransitionOwnership()) {
        return InternalPlaybackState::transitioning(ownership->transition);
    }
    const auto transport = mediaSession().transport().state();
    const auto* mode = transport.stableMode();
    if (!mode) {
        return unsettled("a transport handoff");
    }
    // Both moving families are read with an unchecked rate, so a mode of either must carry one. A
    // paused mode needs an established anchor instead.
    switch (mode->family()) {
    case PlaybackTransportFamily::primaryClock:
        return InternalPlaybackState::engineDriven(*mode->rate());
    case PlaybackTransportFamily::logicalClock:
        return InternalPlaybackState::appDriven(*mode->rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    if (auto paused = stablePauseTransition_->pausedState()) {
        return InternalPlaybackState::stablePaused(*paused);
    }
    return unsettled("a paused transport without an anchor");
}

std::optional<PlaybackTransitionOwnership> LibMPVPlaybackController::currentTransitionOwnership()
{
    // The order of these questions is the priority: the first owner found wins. A feature
    // transition comes before a pause correction, and both come before position operations, engine
    // startup, a transport handoff and the settlement of a pause.
    if (auto feature = transportExecutor_->featureTransitionOwnership()) {
        return feature;
    }
    // The callbacks for resources, destination and recovery hold the controller weakly and have an
    // answer for when it is gone, so they may be kept longer than this call.
    const auto weak = weak_from_this();
    auto resources = [weak]() -> std::optional<PlaybackTransitionResources> {
        const auto self = weak.lock();
        return self ? std::optional(self->transitionResources()) : std::nullopt;
    };
    auto desiredDestination = [weak] {
        const auto self = weak.lock();
        return self ? self->destinationForDesiredTransport() : PlaybackTransitionDestination::pausedAnchor();
    };
    // This callback and the next capture the controller directly, so they may run only while it is
    // alive.
    auto correctionIdentity = [this]() -> std::optional<PauseOperationIdentity> {
        return positionOperations_ ? positionOperations_->pauseCorrectionIdentity() : std::nullopt;
    };
    auto correctionPhase = [this] {
        return positionOperations_ ? positionOperations_->pauseCorrectionPhase() : PlaybackTransitionPhase::pauseEvidence();
    };
    if (auto correction
        = stablePauseTransition_->correctionTransitionOwnership(correctionIdentity, correctionPhase, resources)) {
        return correction;
    }
    const auto recover = [weak] {
        if (const auto self = weak.lock()) {
            self->transportExecutor_->recoverStableAnchorOrLatestTransport();
        }
    };
    // An active position operation shuts out the three owners in this block. If a seek runs while
    // a handoff is also open, the seek's transition is the one reported.
    if (!positionOperations_ || !positionOperations_->hasActiveOperation()) {
        // The member is tested rather than the accessor called, so that asking for the owner does
        // not create the movement.
        if (engineDrivenMovement_) {
            if (auto startup
                = engineDrivenMovement_->startupTransitionOwnership(desiredDestination, resources, recover)) {
                return startup;
            }
        }
        if (auto handoff = mediaSession().transport().transitionOwnership(resources)) {
            return handoff;
        }
        // The mode is looked up when the callback runs, and a transport still in a handoff has no
        // stable mode and counts as not paused.
        auto transportIsPaused = [this] {
            const auto transport = mediaSession().transport().state();
            const auto* mode = transport.stableMode();
            return mode && mode->family() == PlaybackTransportFamily::paused;
        };
        return stablePauseTransition_->settlementTransitionOwnership(transportIsPaused, resources, recover);
    }
    // The function is copied so that the callback needs no controller. With no function set it
    // yields no position.
    const auto navigation = logicalNavigationPosition_;
    return positionOperations_->transitionOwnership(
        desiredDestination,
        [navigation]() -> std::optional<double> { return navigation ? navigation() : std::nullopt; }, resources);
}

PlaybackTransitionResources LibMPVPlaybackController::transitionResources() const
{
    return {
        .hasEngine = engine_->handle() != nullptr,
        .hasRefresh = observationPublisher_->refreshIsRunning(),
        .hasVideo = core_->state().hasVideo(),
        .hasRenderer = engine_->renderContext() != nullptr,
    };
}

PlaybackTransitionDestination LibMPVPlaybackController::destinationForDesiredTransport()
{
    return PlaybackTransitionDestination::from(mediaSession().transport().stableOrTargetMode());
}

TransportOperationToken LibMPVPlaybackController::currentTransportToken()
{
    const auto& transport = mediaSession().transport();
    // Session and generation together tell one movement from another; playheadPresented compares
    // them to drop samples of an earlier movement.
    return { transport.mediaSessionID(), transport.transportGeneration() };
}

PlaybackPositionProjection LibMPVPlaybackController::positionProjection(std::optional<double> enginePosition)
{
    const auto state = internalPlaybackState();
    const bool engineDriven = state.as<EngineDrivenPlaybackSession>() != nullptr;
    const bool appDriven = state.as<AppDrivenPlaybackSession>() != nullptr;
    // An engine reading counts only in the engine-driven state, where the caller's value goes
    // before the last observed one: given 12.5 with 12.4 observed, 12.5 is used, but in a stable
    // pause neither is passed on. The logical position is requested only in the app-driven state,
    // as other states need not have one.
    return PlaybackPositionProjection::resolve(state,
        engineDriven ? (enginePosition ? enginePosition : observationPublisher_->lastObservedEnginePosition()) : std::nullopt,
        appDriven ? appDrivenMovement().requiredLogicalPosition() : 0, transitionPosition(), core_->committedPosition());
}

// The position a transition holds or heads for, from the component that owns it.
double LibMPVPlaybackController::transitionPosition()
{
    // The checks run from the most specific owner to the most general, and the first that knows a
    // position decides.
    const auto& stablePause = *stablePauseTransition_;
    const auto& pending = stablePause.pendingAnchor();
    // During a protected pause the furthest picture position already displayed wins over the
    // proposed one, so the playhead does not step back: with 10.08 displayed and 10.00 proposed,
    // the result is 10.08.
    if (stablePause.protectedPauseIdentity()) {
        const auto& protection = stablePause.forwardProtection();
        if (protection && protection->furthestDisplayed()) {
            return *protection->furthestDisplayed();
        }
        return pending && pending->proposedPosition ? *pending->proposedPosition : core_->committedPosition();
    }
    if (positionOperations_) {
        if (const auto position = positionOperations_->logicalPosition()) {
            // While the user is still scrubbing, the navigation position leads if there is one.
            // Once the input has ended, the operation's own position counts.
            const auto* scrub = positionOperations_->activeInteractive();
            const auto navigation = logicalNavigationPosition_ ? logicalNavigationPosition_() : std::nullopt;
            if (scrub && !scrub->session.completion.inputHasEnded() && navigation) {
                return *navigation;
            }
            return *position;
        }
    }
    if (engineDrivenMovement_) {
        if (const auto anchor = engineDrivenMovement_->startup().anchorPosition()) {
            return *anchor;
        }
    }
    if (core_->activeTransition()) {
        return core_->activeTransition()->origin.position;
    }
    const auto transport = mediaSession().transport().state();
    if (const auto* handoff = transport.handoff()) {
        return handoff->anchor().position;
    }
    // With no other owner, a pending anchor's proposal is used, and the committed position if it
    // proposes none.
    return pending && pending->proposedPosition ? *pending->proposedPosition : core_->committedPosition();
}

PlaybackPlayheadPresentation LibMPVPlaybackController::currentPlayheadPresentation()
{
    const auto projection = positionProjection(std::nullopt);
    const auto token = currentTransportToken();
    const auto& stablePause = *stablePauseTransition_;
    const auto protectedPause = stablePause.protectedPauseIdentity();

    // This default stays for app-driven movement and for transitions other than a protected pause
    // leaving the engine's clock.
    auto source = PlaybackPlayheadSource::logical(projection.position);
    if (const auto* paused = projection.state.as<StablePausedState>()) {
        source = PlaybackPlayheadSource::paused(paused->anchor);
    } else if (const auto* engine = projection.state.as<EngineDrivenPlaybackSession>()) {
        source = PlaybackPlayheadSource::primaryClock(token, engine->rate);
    } else if (projection.state.as<PlaybackTransition>() && protectedPause) {
        // The rate comes from the mode being left, since the playhead is still settling from that
        // movement. A handoff that began in another family keeps the logical source.
        const auto transport = mediaSession().transport().state();
        const auto* handoff = transport.handoff();
        if (handoff && handoff->source().family() == PlaybackTransportFamily::primaryClock) {
            source = PlaybackPlayheadSource::settlingPause(protectedPause->transport, *handoff->source().rate(),
                protectedPause->anchorGeneration);
        }
    }

    std::optional<double> minimumPosition;
    // The bound applies only to a source that belongs to the protected pause, so it cannot hold up
    // the playhead of an unrelated movement.
    if (source.pauseIdentity() == protectedPause && stablePause.forwardProtection()) {
        minimumPosition = stablePause.forwardProtection()->furthestDisplayed();
    }
    std::optional<EngineDrivenPresentationClock::Snapshot> clock;
    // Engine playback gets the running clock. A settling pause gets a fixed one in the paused
    // phase at the projected position, so nothing advances it. Other sources get no clock.
    if (source.as<PlaybackPlayheadSource::PrimaryClock>()) {
        clock = engineDrivenMovement().presentationClock().snapshot();
    } else if (source.as<PlaybackPlayheadSource::SettlingPause>()) {
        clock = EngineDrivenPresentationClock::Snapshot {
            .position = projection.position,
            .observedAt = 0,
            .phase = EngineDrivenPresentationClock::Phase::paused,
        };
    }
    return { .source = source, .clock = clock, .minimumPosition = minimumPosition };
}

void LibMPVPlaybackController::playheadPresented(const PresentedPlayheadSample& sample)
{
    auto& stablePause = *stablePauseTransition_;
    // This comes before the early return below because a protected pause still has to learn of
    // drawn samples after the state has stopped being engine-driven. The protection is changed as
    // a copy and stored back through its setter.
    if (stablePause.protectedPauseIdentity() && stablePause.forwardProtection()) {
        auto protection = *stablePause.forwardProtection();
        protection.observe(sample);
        stablePause.setForwardProtection(std::move(protection));
    }
    const auto* drawn = sample.source.as<PlaybackPlayheadSource::PrimaryClock>();
    if (!drawn || !(drawn->rate > 0) || !internalPlaybackState().as<EngineDrivenPlaybackSession>()) {
        return;
    }
    // The presentation is worked out anew because the sample describes what was drawn earlier. A
    // sample with generation 7 that arrives when generation 8 is running fails the token test and
    // is dropped, as is a position that is not finite.
    const auto current = currentPlayheadPresentation();
    const auto* presented = current.source.as<PlaybackPlayheadSource::PrimaryClock>();
    // Only a sample of the movement that runs now may hold the playhead up.
    if (presented && presented->token == drawn->token && engineDrivenMovement().presentationClock().snapshot()
        && std::isfinite(sample.position)) {
        engineDrivenMovement().presented(sample.position);
    }
}

void LibMPVPlaybackController::refreshPlayheadPresentation()
{
    if (positionOperations_) {
        positionOperations_->refreshInteractiveScrubPreview();
    }
    const auto state = internalPlaybackState();
    if (state.as<AppDrivenPlaybackSession>()) {
        appDrivenMovement().refreshDecodedPreview();
    }
    const auto observedSpeed = observationPublisher_->lastObservedMPVSpeed();
    // Until a speed has been observed there is nothing to aim the clock at, so it is left as it
    // is.
    if (state.as<EngineDrivenPlaybackSession>() && observedSpeed) {
        engineDrivenMovement().retargetPresentation(*observedSpeed, scheduler_.now(),
            playheadTargetLag_ ? playheadTargetLag_() : 1.0);
    }
}

bool LibMPVPlaybackController::positionRequiresRecoveryFrame() const
{
    // Sound alone has no frame to wait for, and a recovery that is still reloading does not count
    // until it is acquiring.
    return core_->state().hasVideo() && mediaLoad().decoderRecoveryIsAcquiring();
}

} // namespace orvan
